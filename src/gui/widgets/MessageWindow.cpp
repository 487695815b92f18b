/*
 * Builds the skinned message box and its simple and check variants. The constructor picks a cached
 * face, which fixes the window's size; Init then makes the labels and all seven answer buttons,
 * hidden. After that setText fits the text and setType lays out the buttons that belong to the
 * type, the first of which also answers Return. Faces and captioned button images live in function
 * statics shared by all boxes, and a single fade timer serves the whole process. Once shown, the
 * box raises itself at once and again a second later.
 */
#include "gui/widgets/MessageWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/FadeMessageBoxTimer.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/ToolkitTimers.h"

#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The one fade in the process, whichever window it serves.
std::unique_ptr<FadeMessageBoxTimer> g_fadeMessageBoxTimer;

// The order is shared with both captions tables and with the buttons array in CreateButtons; a new
// slot has to go into the same place in all of them.
enum Slot { SlotOk, SlotYes, SlotNo, SlotCancel, SlotContinue, SlotTryAgain, SlotRetry };

const std::string kSkin = ":/res/transp/";

// Faces and captioned buttons are made once and shared by every box after (images are implicitly
// shared): rendering each caption into a button's four images, for every button of every box, was
// most of the time from a request to its window on the screen. GUI thread only.
Button* makeButton(QWidget* parent, const std::string& stem, const QString& caption) {
    auto* button = new Button(parent);
    // A null caption means a button without text, which skips the table of captioned images.
    if (caption.isNull()) {
        button->setImages(kSkin + stem + ".png", kSkin + stem + "_h.png", kSkin + stem + "_p.png",
                          kSkin + stem + "_d.png");
        return button;
    }
    using Faces = std::array<QImage, 4>;
    static QHash<QString, Faces> captioned;
    // The line break keeps stem and caption apart in the key. The caption is the translated one,
    // so another language gets images of its own.
    const QString key = QString::fromStdString(stem) + QLatin1Char('\n') + caption;
    if (const auto found = captioned.constFind(key); found != captioned.constEnd()) {
        const Faces& faces = *found;
        button->setImages(faces[0], faces[1], faces[2], faces[3]);
        return button;
    }
    button->setImages(kSkin + stem + ".png", kSkin + stem + "_h.png", kSkin + stem + "_p.png", kSkin + stem + "_d.png");
    button->setTextStyled(caption, &TextStyle::style_button_white_11);
    // The images are read back after the caption was drawn into them, so a later button with this
    // key needs no text rendering.
    captioned.insert(key, Faces{button->faceImage(Button::Face::Normal), button->faceImage(Button::Face::Hover),
                                button->faceImage(Button::Face::Pressed), button->faceImage(Button::Face::Disabled)});
    return button;
}

constexpr int kTextTop = 111;
constexpr int kSmallTextWidth = 280;

QFont messageFont() {
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(12);
    return font;
}

// A zero-width space after each separator of a word too long for a line (a path), so it breaks
// over lines; shorter words stay as they are.
QString breakablePaths(const QString& text) {
    constexpr int kLongWord = 24;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int wordStart = 0;
    // Runs one step past the last character, so that the last word is written out as well.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QStringView word = QStringView(text).mid(wordStart, i - wordStart);
        for (const QChar c : word) {
            out += c;
            // A word of exactly 24 characters stays whole; from 25 on, a break may follow each
            // slash or backslash. The added character has no width, so the text looks the same.
            if (word.size() > kLongWord && (c == QLatin1Char('/') || c == QLatin1Char('\\')))
                out += QChar(0x200B);
        }
        if (i < text.size())
            out += text[i];
        wordStart = i + 1;
    }
    return out;
}

// The height the text takes when wrapped at this width. It measures the text with the same break
// points that setText shows, otherwise a long path would count as one line; the tall rectangle
// leaves the height practically unlimited.
int wrappedHeight(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, breakablePaths(text))
        .height();
}

// Count is no icon: it gives the size of the face table in windowFace.
enum class FaceIcon { None, Warning, Information, Count };

// A green disc with a white "i", in the warning sign's place and size.
void drawInformationIcon(QPainter& painter, QPoint at) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3C, 0xB8, 0x4C));
    painter.drawEllipse(QRect(at + QPoint(2, 0), QSize(28, 28)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(at + QPoint(14, 5), QSize(4, 4)));
    painter.drawRoundedRect(QRect(at + QPoint(14, 11), QSize(4, 12)), 1, 1);
}

// Each pair of size and icon is drawn at its first use and kept. The image sizes, 396 by 246 and
// 628 by 276, become the window sizes through useBackground.
QPixmap windowFace(bool large, FaceIcon icon) {
    static QImage faces[2][int(FaceIcon::Count)];
    QImage& face = faces[large ? 1 : 0][int(icon)];
    if (face.isNull()) {
        face = large ? PrepareWindowImage(628, 276, 34) : PrepareWindowImage(396, 246, 34);
        // The painter lives in this block so that it has finished with the image before the image
        // is converted.
        QPainter painter(&face);
        switch (icon) {
        case FaceIcon::Warning:
            painter.drawImage(QPoint(48, 84), SkinCache::instance().image(QStringLiteral(":/res/transp/Icon/Warning.png")));
            break;
        case FaceIcon::Information:
            drawInformationIcon(painter, QPoint(48, 84));
            break;
        case FaceIcon::None:
        case FaceIcon::Count:
            break;
        }
    }
    return QPixmap::fromImage(face);
}

} // namespace

// Starts with the warning sign; showInformationIcon replaces it. Labels and buttons come with
// Init, which must run before texts and type are set.
MessageWindow::MessageWindow(QWidget* parent, MessageWindowType type, bool large)
    : CustomDialog(parent), windowType(type), large(large) {
    useBackground(windowFace(large, FaceIcon::Warning));
}

void MessageWindow::showInformationIcon() {
    useBackground(windowFace(large, FaceIcon::Information));
}

// Takes over the face and its size. Call it before the window is shown: changing the flags of a
// visible window hides it.
void MessageWindow::useBackground(const QPixmap& face) {
    background = face;
    // A dialog to the window system, so that the window it belongs to is its transient parent and
    // the window manager keeps it above that window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);
}

MessageWindow::~MessageWindow() {
    // Both timers go first, since they hold this window and must not fire into one half destroyed.
    // The fade is the process-wide one.
    g_fadeMessageBoxTimer.reset();
    ToolkitTimers::current().stop(raiseTimerId);
    // Deleting a child takes it off its parent's list, so the base class does not delete it a
    // second time.
    const auto drop = [](auto*& child) {
        delete child;
        child = nullptr;
    };
    drop(titleLabel);
    drop(textLabel);
    drop(btnClose);
    for (Button** button : {&btnOk, &btnYes, &btnNo, &btnCancel, &btnTryAgain, &btnRetry, &btnContinue})
        drop(*button);
}

void MessageWindow::Init() {
    CreateLabels();
    CreateButtons();
}

void MessageWindow::createLabelsAt(int x, int width, int textHeight) {
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(16);
    const QFont textFont = messageFont();
    const auto label = [&](int y, int height, const QFont& font) {
        return CreateTextLabel(this, QRect(x, y, width, height), font, QColor(255, 255, 255),
                               QColor(128, 128, 128));
    };
    // Replaces labels from an earlier call, so a second call leaves no pair behind.
    delete titleLabel;
    delete textLabel;
    // The title ends at 84 + 27 = 111, exactly where the text begins.
    titleLabel = label(84, 27, titleFont);
    textLabel = label(kTextTop, textHeight, textFont);
}

void MessageWindow::CreateLabels() {
    if (large)
        createLabelsAt(100, 470, 92);
    else
        createLabelsAt(90, kSmallTextWidth, 59);
}

QString MessageWindow::caption(int slot) const {
    static const char* const captions[] = {QT_TR_NOOP("Ok"),       QT_TR_NOOP("Yes"),       QT_TR_NOOP("No"),
                                           QT_TR_NOOP("Cancel"),   QT_TR_NOOP("Continue"), QT_TR_NOOP("Try Again"),
                                           QT_TR_NOOP("Retry")};
    // The table holds the untranslated words, marked for the translation tools; the lookup happens
    // at each call, in the language then installed.
    return tr(captions[slot]);
}

// Makes the button of each slot whatever the type will be, so handlers can be bound before setType
// chooses the visible ones.
void MessageWindow::CreateButtons() {
    btnClose = makeButton(this, "close", QString());
    // Keeps the close button out of the Tab order and a click on it from taking the focus.
    btnClose->setFocusPolicy(Qt::NoFocus);
    const QPoint at = buttonClosePos();
    btnClose->setGeometry(at.x(), at.y(), btnClose->width(), btnClose->height());
    btnClose->show();
    Button** buttons[] = {&btnOk, &btnYes, &btnNo, &btnCancel, &btnContinue, &btnTryAgain, &btnRetry};
    for (int slot = SlotOk; slot <= SlotRetry; ++slot) {
        *buttons[slot] = makeButton(this, "button/button", caption(slot));
        (*buttons[slot])->hide();
    }
}

bool MessageWindow::fitsSmallBox(const QString& text) {
    // The small box's text runs from its top to a little above the button row.
    return wrappedHeight(messageFont(), kSmallTextWidth, text) <= 192 - 6 - kTextTop;
}

void MessageWindow::setText(const QString& text) {
    if (!textLabel)
        return;
    // Word wrap is on before the height is worked out, as wrappedHeight assumes it.
    textLabel->setWordWrap(true);
    textLabel->setText(breakablePaths(text));
    const int needed = wrappedHeight(textLabel->font(), textLabel->width(), text);
    const int room = rowY() - 6 - textLabel->y();
    // The label grows to what the text needs but stops above the button row, and it never shrinks.
    // With a height of 59 and room for 75, a text of 70 gives 70, one of 90 gives 75, and one of
    // 40 leaves 59.
    if (needed > textLabel->height())
        textLabel->resize(textLabel->width(), std::min(needed, std::max(room, textLabel->height())));
}

void MessageWindow::setTitle(const QString& title) {
    if (titleLabel)
        titleLabel->setText(title);
}

// The buttons of a type from left to right. The order matters beyond the looks, as the first one
// answers Return: Cancel for types 0 and 1, Ok for 7 and for unknown types.
std::vector<Button*> MessageWindow::slotsOf(MessageWindowType type) const {
    switch (type) {
    case 0:
    case 1:
        return {btnCancel, btnTryAgain, btnContinue};
    case 2:
        return {btnOk, btnCancel};
    case 3:
        return {btnRetry, btnCancel};
    case 4:
        return {btnYes, btnNo};
    case 5:
        return {btnYes, btnNo, btnCancel};
    default:
        return {btnOk};
    }
}

void MessageWindow::showRow(const std::vector<Button*>& row) {
    // Hides the whole old row first, so the type can be changed on a box that already has one.
    for (Button* b : {btnOk, btnYes, btnNo, btnCancel, btnTryAgain, btnRetry, btnContinue})
        if (b && !b->isHidden())
            b->hide();
    int total = 0;
    for (Button* b : row)
        total += b ? b->width() : 0;
    // keyPressEvent clicks this button, so it has to follow each change of the row.
    rowFirst = nullptr;
    for (Button* b : row)
        if (b && !rowFirst)
            rowFirst = b;
    const int gap = rowGap();
    // Centres buttons and gaps together: in a box 396 wide, two buttons of 90 with a gap of 10
    // start at 198 - 190 / 2 = 103, and the second ends at 293, leaving 103 on the right too.
    int x = width() / 2 - (total + gap * (int(row.size()) - 1)) / 2;
    for (Button* b : row) {
        if (!b)
            continue;
        // The plain move keeps the caption baked into the images.
        b->QWidget::setGeometry(x, rowY(), b->width(), b->height());
        if (b->isHidden())
            b->show();
        x += b->width() + gap;
    }
}

void MessageWindow::setType(MessageWindowType type) {
    windowType = type;
    showRow(slotsOf(type));
}

void MessageWindow::set_fade_time(int ms) {
    // The old fade is gone before a new one is made, whichever window it served; zero or a
    // negative time just ends it.
    g_fadeMessageBoxTimer.reset();
    if (ms > 0)
        g_fadeMessageBoxTimer = std::make_unique<FadeMessageBoxTimer>(this, ms);
}

QPoint MessageWindow::buttonClosePos() const {
    return large ? QPoint(570, 35) : QPoint(340, 35);
}

QRect MessageWindow::captionRect() const {
    return QRect(25, 0, width() - 50, 60);
}

QSize MessageWindow::sizeHint() const {
    return background.size();
}

// Changes the picture alone; unlike useBackground it leaves the window's size and flags as they
// are.
void MessageWindow::setBackgroundImage(const QString& path) {
    background = QPixmap::fromImage(SkinCache::instance().image(path));
}

void MessageWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // The same rectangle serves as source and target, so a partial update redraws just its own
    // piece of the unscaled face.
    painter.drawPixmap(area, background, area);
}

void MessageWindow::showEvent(QShowEvent* event) {
    // An id of 0 means that no timer is running; the test keeps a second show within the second
    // from starting another.
    if (raiseTimerId == 0)
        raiseTimerId = ToolkitTimers::current().start(1000, [this] { raiseNow(); });
    CustomDialog::showEvent(event);
    // At once as well: a box that waited a second under its window looked like a frozen window.
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

// Makes the owner's top-level window the transient parent, for the reason given in useBackground.
// Without an owner, or with this box as its own owner, nothing changes.
void MessageWindow::stayAbove(QWidget* owner) {
    QWidget* top = owner ? owner->window() : nullptr;
    if (!top || top == this)
        return;
    // The link is made between native windows, and this box has none before its first show unless
    // it is created here.
    if (!windowHandle())
        create();
    if (!top->windowHandle())
        return;
    windowHandle()->setTransientParent(top->windowHandle());
}

void MessageWindow::keyPressEvent(QKeyEvent* event) {
    // Return acts on the first button of the row, even when the focus is on another widget that
    // lets the key through; other keys go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && rowFirst &&
        !rowFirst->isHidden()) {
        rowFirst->click();
        event->accept();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void MessageWindow::raiseNow() {
    // Stopping the timer makes it fire once per show, and the zero id lets the next show start a
    // new one.
    ToolkitTimers::current().stop(raiseTimerId);
    raiseTimerId = 0;
    raise();
    activateWindow();
}

// Always parentless and small, whatever parent is passed; the face without an icon replaces the
// warning one that the base constructor has just set.
SimpleMessageWindow::SimpleMessageWindow(QWidget*, MessageWindowType type) : MessageWindow(nullptr, 7, false) {
    windowType = type;
    useBackground(windowFace(false, FaceIcon::None));
}

void SimpleMessageWindow::CreateLabels() {
    // The message stands in the base text area; the title stays empty.
    createLabelsAt(90, 280, 59);
}

void SimpleMessageWindow::setTitle(const QString&) {
}

// Whatever type is asked for, the box shows Ok alone.
void SimpleMessageWindow::setType(MessageWindowType) {
    MessageWindow::setType(7);
}

MessageCheckWindow::MessageCheckWindow(QWidget*, MessageWindowType) : MessageWindow(nullptr, 7, false) {
}

MessageCheckWindow::~MessageCheckWindow() {
    delete checkBox;
    checkBox = nullptr;
}

void MessageCheckWindow::Init() {
    CreateLabels();
    CreateButtons();
}

void MessageCheckWindow::CreateLabels() {
    createLabelsAt(90, 280, 59);
}

// Only the words differ from the base class: a button keeps its slot and so its answer. The button
// reading "No" is btnContinue and answers 6, "Always" is btnNo with 4, and "Never" is btnCancel
// with 5.
QString MessageCheckWindow::caption(int slot) const {
    // The same slots, captioned for the choices of a check window.
    static const char* const captions[] = {QT_TR_NOOP("Ok"),     QT_TR_NOOP("Yes"),       QT_TR_NOOP("Always"),
                                           QT_TR_NOOP("Never"),  QT_TR_NOOP("No"),        QT_TR_NOOP("Try Again"),
                                           QT_TR_NOOP("Retry")};
    return tr(captions[slot]);
}

std::vector<Button*> MessageCheckWindow::slotsOf(MessageWindowType type) const {
    // With the captions above, this row reads Yes, Always, Never, No, and Return presses Yes.
    if (type == 6)
        return {btnYes, btnNo, btnCancel, btnContinue};
    return MessageWindow::slotsOf(type);
}

void MessageCheckWindow::setType(MessageWindowType type) {
    MessageWindow::setType(type);
}

void MessageCheckWindow::CreateCheckBoxes() {
    if (checkBox)
        return;
    checkBox = new CheckBox(this);
    checkBox->setGeometry(90, 163, 0, 0);
    const std::string dir = kSkin + "button/check_box/";
    checkBox->setImages(dir + "check_box_C.png", dir + "check_box_C_H.png", dir + "check_box_C_D.png",
                        dir + "check_box_U.png", dir + "check_box_U_H.png", dir + "check_box_U_D.png");
    checkBox->setTextStyled(tr("Always switch to Windows Basic"), &TextStyle::style_check_box_gray);
}

// Without a check box the state reads as false.
bool MessageCheckWindow::getChecked() const {
    return checkBox && checkBox->isChecked();
}

void MessageCheckWindow::setChecked(bool checked) {
    if (checkBox)
        checkBox->setChecked(checked);
}
