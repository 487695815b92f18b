/*
 * Builds the control bar as a fixed-pixel layout and paints its skin by hand. The constructor
 * sizes the bar first, because CreateControls positions the right-hand buttons from width();
 * correctedControlsGeometry repeats that chain after the width has changed. The setters write
 * straight to the labels, while paintEvent draws the skins beneath the child widgets, shifted
 * according to previewShown. A close passes when closeForQuit has raised its flag; otherwise
 * closeEvent refuses it and hands it on as an event.
 */
#include "gui/controlbar/BroadcastWindow.h"

#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/GroupBox.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/TextStyle.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

const std::string kSkins = ":/res/transp/recording_ctls/";
constexpr int kPreviewColumns = 116; // the preview and the background under it
constexpr int kNoPreviewShift = 112;

// Sizes are in pixels, not points, because the bar's rows and buttons have fixed pixel sizes and a
// point size would vary with the screen's resolution setting.
QFont barFont(const char* family, int pixelSize) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    font.setFixedPitch(true);
    return font;
}

// The colour goes into all three groups because the bar is shown without being activated: set for
// the active group alone, the text would take the default colour whenever another window is
// active. The label belongs to parent.
QLabel* readOut(QWidget* parent, const QString& text, const QFont& font, const QColor& colour = Qt::red) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFont(font);
    return label;
}

struct ButtonRow {
    const char* normal;
    const char* highlighted;
    const char* pressed;
    const char* caption;
};

} // namespace

BroadcastWindow::BroadcastWindow(QWidget* parent) : QMainWindow(parent) {
    skin6Btn = QPixmap(QString::fromStdString(kSkins + "skin_6btn.png"));
    skin2Btn = QPixmap(QString::fromStdString(kSkins + "skin_2btn.png"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown while another program has the focus: the bar never takes it from the user.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QRect screen(0, 0, 1280, 800);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    // QRect's bottom() is the last row inside the rectangle, hence kHeight - 1: on a work area
    // with rows 0 to 799 the top is 799 - 95 = 704, and rows 704 to 799 make 96.
    setGeometry(QRect(QPoint(screen.left(), screen.bottom() - (kHeight - 1)), screen.bottomRight()));
    CreateControls();
    preview = new PreviewWindow(this);
    preview->setGeometry(5, 5, 112, 88);
    setWindowIconText(QStringLiteral("Ostrivane Control Bar"));
    setWindowTitle(QStringLiteral("Ostrivane Control Bar"));
    setWindowIcon(QIcon(QStringLiteral(":/res/transp/vry.png")));
}

// The controls are children of the bar; Qt deletes them with it.
BroadcastWindow::~BroadcastWindow() {
    // The group was created without a parent, so Qt would not delete it. The buttons added to it
    // still exist here, since child widgets go later, in the base class destructor.
    delete modeButtons;
}

void BroadcastWindow::CreateControls() {
    const QFont caption = barFont("Arial", 12);
    // The seven-segment face fills its whole line with the digits: a line taller than the clock's
    // row would push the top and bottom bars out of it (a 0 would read as two pairs of uprights)
    // and the last digits past its right end, so such a face is set at the row's height.
    QFont big = barFont("DS-Digital", 28);
    if (QFontMetrics(big).height() > kClockHeight)
        big.setPixelSize(kClockHeight);
    const QFont small = barFont("DS-Digital", 14);
    // Light enough to read on the grey faces and on STOP's red one.
    const QColor captionColour(200, 200, 200, 255);

    lblTime = readOut(this, QStringLiteral("00:00:00"), big);
    lblTime->setGeometry(148, 16, 130, kClockHeight);
    lblFPS = readOut(this, QStringLiteral("0"), small);
    lblBandWidth = readOut(this, QStringLiteral("0"), small);
    lblCPU = readOut(this, QStringLiteral("0"), small);
    for (QLabel* label : {lblFPS, lblBandWidth, lblCPU})
        label->setAlignment(Qt::AlignLeft);
    const QFont figureCaption = barFont("Arial", 9);
    const auto captionOf = [&](QLabel* figure, const QString& text, const QString& tip) {
        QLabel* label = readOut(this, text, figureCaption, QColor(150, 150, 150));
        label->setToolTip(tip);
        figure->setToolTip(tip);
        return label;
    };
    lblFPSCaption = captionOf(lblFPS, tr("FPS"), tr("Frame rate, in frames per second"));
    lblBandWidthCaption = captionOf(lblBandWidth, tr("KBIT/S"), tr("Bandwidth, in kilobits per second"));
    lblCPUCaption = captionOf(lblCPU, tr("CPU"), tr("Processor load, in percent"));
    placeFigureCaptions();
    lblStatus = new Label(this);

    const int w = width();
    const auto make = [&](Button* button, const ButtonRow& row, const std::string& folder) {
        button->setImages(folder + row.normal, folder + row.highlighted, folder + row.pressed, folder + row.normal);
        button->setTextColor(captionColour);
        button->setTextFont(caption);
        // The hot-key hint sits centred under the caption, inside the face.
        button->setTextAlignment(1, 0);
        button->setTextOffset(0, kHintBaseline);
        return button;
    };
    // tr() gets a variable here, which the translation extractor cannot read, so the callers mark
    // their literals with QT_TRANSLATE_NOOP. The context named there has to stay this class's
    // name, or the lookup misses and the untranslated text shows.
    const auto styled = [&](Button* button, const char* text) {
        button->setTextStyled(tr(text), 0, 0, 36, 10, &TextStyle::style_button_white, nullptr);
    };

    btnStop = make(new Button(this), {"btn_stop.png", "btn_stop_hi.png", "btn_stop_p.png", "STOP"}, kSkins);
    btnStop->setGeometry(338, 9, 84, 77);
    styled(btnStop, QT_TRANSLATE_NOOP("BroadcastWindow", "STOP"));
    btnAudioMixer = make(new Button(this),
                         {"AudioMixer.png", "AudioMixer_h.png", "AudioMixer_p.png", "MIXER"},
                         ":/res/transp/button/AudioMixer/");
    btnAudioMixer->setGeometry(338 + btnStop->width(), 10, 84, 77);
    styled(btnAudioMixer, QT_TRANSLATE_NOOP("BroadcastWindow", "MIXER"));

    // Right to left, each at its normal image's size.
    btnMinimize = make(new Button(this), {"btn_minimize.png", "btn_minimize_hi.png", "btn_minimize_p.png", ""}, kSkins);
    // The right margin is 30 here and becomes 20 once correctedControlsGeometry runs. For a bar
    // 1280 wide and an image 50 wide, x is 1280 - 30 - 50 = 1200.
    btnMinimize->move(w - 30 - btnMinimize->width(), 10);
    styled(btnMinimize, QT_TRANSLATE_NOOP("BroadcastWindow", "MINIMIZE"));
    btnZoomIn = make(new Button(this), {"btn_zoom_in.png", "btn_zoom_in_hi.png", "btn_zoom_in_p.png", ""}, kSkins);
    btnZoomIn->move(btnMinimize->x() - 10 - btnZoomIn->width(), 10);
    styled(btnZoomIn, QT_TRANSLATE_NOOP("BroadcastWindow", "ZOOM IN"));
    btnZoomOut = make(new Button(this), {"btn_zoom_out.png", "btn_zoom_out_hi.png", "btn_zoom_out_p.png", ""}, kSkins);
    btnZoomOut->move(btnZoomIn->x() - btnZoomOut->width(), 10);
    styled(btnZoomOut, QT_TRANSLATE_NOOP("BroadcastWindow", "ZOOM OUT"));
    // Assigned before make is called, because make returns a plain Button pointer, which does not
    // convert to EmbeddedButton.
    btn3DMix = new EmbeddedButton(this);
    make(btn3DMix, {"btn_3dmix.png", "btn_3dmix_hi.png", "btn_3dmix_p.png", ""}, kSkins);
    btn3DMix->move(btnZoomOut->x() - 10 - btn3DMix->width(), 10);
    styled(btn3DMix, QT_TRANSLATE_NOOP("BroadcastWindow", "3D MIX"));
    btn2DMix = new EmbeddedButton(this);
    make(btn2DMix, {"btn_2dmix.png", "btn_2dmix_hi.png", "btn_2dmix_p.png", ""}, kSkins);
    btn2DMix->move(btn3DMix->x() - btn2DMix->width(), 10);
    styled(btn2DMix, QT_TRANSLATE_NOOP("BroadcastWindow", "2D MIX"));
    btnScreen = new EmbeddedButton(this);
    make(btnScreen, {"btn_captute.png", "btn_capture_hi.png", "btn_capture_p.png", ""}, kSkins);
    btnScreen->move(btn2DMix->x() - btnScreen->width(), 10);
    styled(btnScreen, QT_TRANSLATE_NOOP("BroadcastWindow", "SCREEN"));
    btnCamera = new EmbeddedButton(this);
    make(btnCamera, {"btn_camera.png", "btn_camera_hi.png", "btn_camera_p.png", ""}, kSkins);
    btnCamera->move(btnScreen->x() - btnCamera->width(), 10);
    styled(btnCamera, QT_TRANSLATE_NOOP("BroadcastWindow", "CAMERA"));

    modeButtons = new GroupBox();
    for (Button* button : {static_cast<Button*>(btn3DMix), static_cast<Button*>(btn2DMix),
                           static_cast<Button*>(btnScreen), static_cast<Button*>(btnCamera)})
        modeButtons->addButton(button);

    btnAudio = make(new Button(this), {"btn_audio.png", "btn_audio_hi.png", "btn_audio_p.png", ""}, kSkins);
    btnAudio->move(300, 16);
}

void BroadcastWindow::placeFigureCaptions() {
    for (const auto& [figure, caption] : {std::pair{lblFPS, lblFPSCaption}, std::pair{lblBandWidth, lblBandWidthCaption},
                                          std::pair{lblCPU, lblCPUCaption}}) {
        caption->adjustSize();
        // The caption's last row overlaps the figure's first: with the figure at y = 50 and a
        // caption 12 high, y is 50 - 12 + 1 = 39 and the caption covers rows 39 to 50.
        caption->move(figure->x(), figure->y() - caption->height() + 1);
    }
}

void BroadcastWindow::setTime(int hours, int minutes, int seconds) {
    lblTime->setText(QString::asprintf("%.2d:%.2d:%.2d", hours, minutes, seconds));
}

void BroadcastWindow::setFPS(double fps) {
    // NaN needs its own test because NaN > 70.0 is false. Exactly 70 still prints as 70.00.
    if (std::isnan(fps) || fps > 70.0)
        lblFPS->setText(QStringLiteral("??"));
    else
        lblFPS->setText(QString::asprintf("%.2f", fps));
}

void BroadcastWindow::setCPU(int load) {
    lblCPU->setText(QString::number(load));
}

void BroadcastWindow::setBandWidth(int bandwidth) {
    lblBandWidth->setText(QString::number(bandwidth));
}

// Works from right to left because each button is placed against its right-hand neighbour, whose x
// must be final by then. The class does not override resizeEvent, so whoever changes the bar's
// width has to call this.
void BroadcastWindow::correctedControlsGeometry() {
    const int w = width();
    // A bar up to 1279 pixels wide shows btnAudio; from 1280 on, btnAudioMixer takes its turn.
    btnAudio->setVisible(w <= 1279);
    btnAudioMixer->setVisible(w > 1279);
    btnMinimize->move(w - 20 - btnMinimize->width(), 10);
    btnZoomIn->move(btnMinimize->x() - 10 - btnZoomIn->width(), 10);
    btnZoomOut->move(btnZoomIn->x() - btnZoomOut->width(), 10);
    btn3DMix->move(btnZoomOut->x() - 10 - btn3DMix->width(), 10);
    btn2DMix->move(btn3DMix->x() - btn2DMix->width(), 10);
    btnScreen->move(btn2DMix->x() - btnScreen->width(), 10);
    btnCamera->move(btnScreen->x() - btnCamera->width(), 10);
    repaint();
}

QSize BroadcastWindow::sizeHint() const {
    return size();
}

void BroadcastWindow::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    if (exposed.width() == 10 && exposed.height() == 18)
        return;
    const int off = previewShown ? 0 : kNoPreviewShift;
    QPainter painter(this);
    // The first eight columns of skin6Btn are stretched sideways to fill the background, while its
    // rows map one to one, so a partial repaint joins up with what is already on the screen.
    const QRect slice(0, 0, 8, kHeight);
    // Fills from the panel's right end to the bar's. With a panel 300 wide and a bar 1280 wide,
    // fully exposed, that is 416 to 1280; with the preview hidden it is 304 to 1392, and the
    // painter clips what lies beyond the window.
    const int from = std::max(exposed.left(), skin2Btn.width() + kPreviewColumns) - off;
    const int to = width() + off;
    if (to > from)
        painter.drawPixmap(QRect(from, exposed.top(), to - from, exposed.height()), skin6Btn,
                           QRect(0, exposed.top(), 8, exposed.height()).intersected(slice));
    // Fills the strip under the preview. An exposure from column 40 fills columns 40 to 115; with
    // the preview hidden, one from column 0 gives -112 and the strip is skipped.
    const int start = std::max(exposed.left(), 0) - off;
    if (start >= 0 && start < kPreviewColumns)
        painter.drawPixmap(QRect(start, exposed.top(), kPreviewColumns - start, exposed.height()), skin6Btn,
                           QRect(0, exposed.top(), 8, exposed.height()).intersected(slice));
    if (exposed.intersects(QRect(QPoint(kPreviewColumns, 0), skin2Btn.size())))
        painter.drawPixmap(kPreviewColumns - off, 0, skin2Btn);
}

void BroadcastWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            repaint();
    }
    QMainWindow::changeEvent(event);
}

void BroadcastWindow::closeForQuit() {
    // Set before close(), which calls closeEvent before it returns. The flag is not cleared again,
    // so later closes pass too.
    quitting = true;
    close();
}

void BroadcastWindow::closeEvent(QCloseEvent* event) {
    if (quitting) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // Queued, so that the handler runs from the event loop and not inside close(), where it could
    // destroy the bar in the middle of its own event. With the bar as context object, the call is
    // dropped if the bar is gone by then.
    if (closeRequestedEvent)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the pointer may have been cleared while the call was
                // waiting.
                if (closeRequestedEvent)
                    closeRequestedEvent->occured();
            },
            Qt::QueuedConnection);
}
