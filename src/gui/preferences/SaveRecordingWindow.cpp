/*
 * Paints the fixed texts and the name field's frame once into a background pixmap, then lays the
 * live buttons and edit field over it at matching pixel positions. Typing drives the save button's
 * enabled state. The dialog ends itself on Return or Enter with a name and on an outside close;
 * Escape is passed on as a click on the delete button, whose handler is bound elsewhere.
 */
#include "gui/preferences/SaveRecordingWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

const std::string kButtons = ":/res/transp/button/";

// The parent owns the returned button, so callers keep a plain pointer and never delete it. The
// folder must hold all four state pictures under exactly these file names.
Button* stateButton(QWidget* parent, const std::string& folder, const QRect& geometry) {
    auto* button = new Button(parent);
    const std::string dir = kButtons + folder + "/";
    button->setImages(dir + "normal.png", dir + "hight.png", dir + "pressed.png", dir + "disabled.png");
    button->setGeometry(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return button;
}

} // namespace

SaveRecordingWindow::SaveRecordingWindow(QWidget* parent) : CustomDialog(parent) {
    QImage face =
        SkinCache::instance().image(QStringLiteral(":/res/transp/SaveRecordingWindow/background.png"));
    {
        // The scope ends the painter before face is turned into a pixmap. Painting detaches face
        // from any image data it shares, so a cached picture is not drawn on.
        QPainter painter(&face);
        painter.drawImage(QPoint(32, 34),
                          TextStyle::style_label_white.GenerateTextImage(tr("SAVE YOUR RECORDING")));
        painter.drawImage(QPoint(42, 68), TextStyle::style_label_white_12.GenerateTextImage(
                                              tr("Name your recording to save:")));
        // The name field's frame, so the field shows before anything is typed.
        painter.drawImage(QPoint(39, 86), PrepareGrayEditImage(337, 32));
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    btnDelete = stateButton(this, "button_red_20h", QRect(40, 148, 168, 26));
    btnDelete->setTextStyled(tr("DELETE RECORDING"), &TextStyle::style_button_colored_11,
                             &TextStyle::style_button_colored_disable_11,
                             QStringLiteral(":/res/transp/Icon/cross_red.png"),
                             QStringLiteral(":/res/transp/Icon/cross_red.png"));
    btnSave = stateButton(this, "button_green_20h", QRect(218, 148, 162, 26));
    btnSave->setTextStyled(tr("SAVE RECORDING"), &TextStyle::style_button_colored_11,
                           &TextStyle::style_button_colored_disable_11,
                           QStringLiteral(":/res/transp/Icon/mark_green.png"),
                           QStringLiteral(":/res/transp/Icon/mark_green_d.png"));
    // textChanged fires only on a change, so the state for the empty field has to be set by hand.
    btnSave->setEnabled(false);

    editName = new Edit(this);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    editName->setFont(font);
    // Sits inside the frame painted at (39, 86) with 337 x 32: 4 pixels in from each side and 2
    // from top and bottom. Move both together.
    editName->setGeometry(43, 88, 329, 28);
    editName->setAlignment(Qt::AlignLeft);
    editName->setFocus();
    connect(editName, &QLineEdit::textChanged, this, &SaveRecordingWindow::onTextChanged);
}

SaveRecordingWindow::~SaveRecordingWindow() = default; // the controls are children

void SaveRecordingWindow::onTextChanged(const QString& text) {
    btnSave->setEnabled(!text.isEmpty());
}

void SaveRecordingWindow::reject() {
    // Set before done(), so the mark is already there when the caller regains control. It is not
    // cleared again, so a window ended this way stays marked.
    m_endedFromOutside = true;
    done(0);
}

// The base handler is not called, because QDialog's own would turn Escape into reject() and so
// mark the window as ended from outside. Return with an empty name does nothing.
void SaveRecordingWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        btnDelete->click();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!editName->text().isEmpty())
            done(0);
        break;
    default:
        break;
    }
}

void SaveRecordingWindow::showEvent(QShowEvent* event) {
    // Makes this the active window, so that typing reaches the name field focused in the
    // constructor.
    activateWindow();
    CustomDialog::showEvent(event);
}

QRect SaveRecordingWindow::captionRect() const {
    // Built from two corner points, both inclusive: for a width of 400 it spans x 25 to 424, again
    // 400 wide, and is 45 high.
    return QRect(QPoint(25, 0), QPoint(width() + 24, 44));
}

QSize SaveRecordingWindow::sizeHint() const {
    return background.size();
}

void SaveRecordingWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    // The window has the pixmap's size and origin, so one rectangle serves as target and source
    // and only the exposed part is redrawn.
    painter.drawPixmap(area, background, area);
}
