/*
 * Builds the mixer window and keeps its master section and the meters of its rows up to date. The
 * constructor paints the captions into the skin once, sets up the scroll area for the rows, then
 * makes the master controls, attaches handlers and lays everything out. The row sliders and the
 * master slider share the range 0 to 1023, which PosToVolume and VolumeToPos convert to a gain and
 * back, with 512 as unity. Level reports and device notices look up their row by source id under
 * mutex, and one without a row is dropped. Commands leave through root.
 */
#include "gui/adjust/AudioMixerWindow.h"

#include "gui/adjust/DialogBackground.h"

#include "gui/adjust/AudioMixerLine.h"
#include "gui/adjust/ScrollWidgetContents.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/UvMeter.h"

#include "Control/Command.h"
#include "Control/CommandTarget.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

#include <cmath>
#include <mutex>

namespace {

const std::string kMix = ":/res/transp/AudioMixWnd/";
const QString kMixQ = QStringLiteral(":/res/transp/AudioMixWnd/");

// Active and Inactive are both white, so the captions do not dim when the window loses the focus;
// grey is left to mark a disabled label.
QPalette labelPalette() {
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    return palette;
}

QFont arial(int weight, int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Weight(weight));
    font.setPixelSize(pixelSize);
    return font;
}

Label* imageLabel(QWidget* parent, const QRect& geometry, Qt::Alignment alignment, const QString& image) {
    auto* label = new Label(parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    label->setPalette(labelPalette());
    label->setPixmap(QPixmap::fromImage(SkinCache::instance().image(image)));
    return label;
}

// Unlike the meters of the rows, these get no SetDbMin and keep the lower limit that UvMeter
// starts with.
UvMeter* verticalMeter(QWidget* parent) {
    auto* meter = new UvMeter(parent);
    auto image = [](const char* name) { return SkinCache::instance().image(kMixQ + QLatin1String(name)); };
    meter->SetStyle(UvMeter::UV_VERTICAL)
        ->SetImageColor(image("uvmeter_v_col.png"))
        ->SetImageDark(image("uvmeter_v_dark.png"))
        ->SetImageGray(image("uvmeter_v_gray.png"))
        ->SetImagePeek(image("uvmeter_v_peek.png"))
        ->SetImagePeekBlack(image("uvmeter_v_peek_black.png"));
    return meter;
}

// As in the rows, enabled means lit and disabled means dark, so the light is switched with
// setEnabled and the lamp takes no clicks while dark.
Button* lamp(QWidget* parent, int x, int y) {
    auto* button = new Button(parent);
    button->setImages(kMix + "ovr_h.png", kMix + "ovr_h.png", kMix + "ovr_h.png", kMix + "ovr_n.png");
    button->move(x, y);
    button->setEnabled(false);
    button->show();
    return button;
}

CheckBox* bigCheckBox(QWidget* parent, int x, int width, const QString& text, int margin, const QString& icon) {
    const std::string big = kMix + "CheckBoxButtonBig/CheckBoxButtonBig_";
    auto* box = new CheckBox(parent);
    box->setImages(big + "ch_n.png", big + "ch_h.png", big + "ch_p.png", big + "un_n.png", big + "un_h.png",
                   big + "un_p.png");
    // Scaling comes first, so that the caption and icon are drawn for the final size and not
    // stretched with the frame.
    box->ScaleImages(width, 26);
    box->DrawImageText(text, -1, -1, margin, 0, 11, QStringLiteral("Arial"), false, true, 0xFFFFFFFF, true);
    box->DrawImageIcon(icon, 0, 0);
    // Height 26 and y 390 line the boxes up with the ADD SOURCE button. Across, the button takes
    // 40 to 158, the auto mix box 180 to 280 and the headphone box 300 to 460; a longer caption
    // needs these numbers changed together.
    box->move(x, 390);
    box->show();
    return box;
}

} // namespace

// The gain 18 dB above unity: the two 32767 terms cancel out, leaving 10^(18/20), about 7.943. It
// is computed once, at the first call.
double AudioMixerWindow::maxAudioGain() {
    static const double gain =
        std::exp(((18 + 20 * std::log10(32767.0)) / 20) * std::log(10.0)) / 32767;
    return gain;
}

AudioMixerWindow::AudioMixerWindow(CommandTarget* root, QWidget* parent)
    : CustomDialog(parent), maxVolume(maxAudioGain()), root(root) {
    // A QImage shares its pixels until one copy is written to, so the painting below changes this
    // copy and leaves the cached skin without captions.
    QImage face = SkinCache::instance().image(kMixQ + "audioMixBox.png");
    {
        // The painter has a block of its own so that it has finished before the image is turned
        // into a pixmap.
        QPainter painter(&face);
        painter.drawImage(32, 32, TextStyle::style_label_white_11.GenerateTextImage(tr("AUDIO MIXER")));
        painter.setFont(arial(QFont::Normal, 7));
        DrawBackgroundText(painter, 840, 70, 76, 10, tr("MASTER"), 0xFFFFFF);
        DrawBackgroundText(painter, 840, 358, 76, 10, tr("MUTE"), 0xFFFFFF);
        DrawBackgroundText(painter, 880, 90, 14, 10, tr("dB"), 0xFFFFFF);
        // The lines' mute column, above the boxes (the list starts at x 27, a line's box 243 further).
        DrawBackgroundText(painter, 262, 59, 42, 10, tr("MUTE"), 0xFFFFFF);
        DrawBackgroundText(painter, 450, 59, 20, 10, tr("-dB"), 0x777777);
        DrawBackgroundText(painter, 638, 59, 20, 10, tr("+dB"), 0x777777);
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    // Without a screen this rectangle keeps the window's own size, both differences below become 0
    // and the window opens at 0, 0.
    QRect desktop(0, 0, background.width(), background.height());
    if (const QScreen* screen = QApplication::primaryScreen())
        desktop = screen->geometry();
    setGeometry((desktop.width() - background.width()) / 2, (desktop.height() - background.height()) / 2,
                background.width(), background.height());

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("AudioScrollArea"));
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents keep the size they are given. They start at 677 by 304, the same as the scroll
    // area, so there is something to scroll only once they are made taller.
    scrollArea->setWidgetResizable(false);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollArea->setAttribute(Qt::WA_NoSystemBackground);
    scrollArea->setFrameShape(QFrame::NoFrame);
    auto* bar = new ScrollBar(Qt::Vertical, scrollArea);
    bar->setTopLeftImage(kMixQ + "vscroll_up_n.png", kMixQ + "vscroll_up_h.png", kMixQ + "vscroll_up_p.png",
                         kMixQ + "vscroll_up_d.png");
    bar->setBottomRightImage(kMixQ + "vscroll_dwn_n.png", kMixQ + "vscroll_dwn_h.png",
                             kMixQ + "vscroll_dwn_p.png", kMixQ + "vscroll_dwn_d.png");
    bar->setCarriageImage(kMixQ + "vslider_n.png", kMixQ + "vslider_h.png", kMixQ + "vslider_p.png",
                          kMixQ + "vslider_n.png");
    bar->setBackgroundImage(kMixQ + "vscroll_bg.png");
    // The scroll area deletes its former bar and owns this one from here on. Its geometry and
    // style are set further down, after the area has got its own geometry.
    scrollArea->setVerticalScrollBar(bar);

    scrollContents = new ScrollWidgetContents();
    scrollContents->setObjectName(QStringLiteral("AudioScrollAreaWidgetContents"));
    scrollContents->setEnabled(true);
    scrollContents->setGeometry(0, 0, 677, 304);
    scrollContents->setBackgroundRole(QPalette::NoRole);
    // Hands the contents over to the scroll area, which deletes them with itself; the destructor
    // must not delete them again.
    scrollArea->setWidget(scrollContents);
    scrollContents->setAttribute(Qt::WA_TranslucentBackground);
    scrollArea->setGeometry(27, 75, 677, 304);
    bar->setGeometry(0, 75, 15, 304);
    bar->updateStyle();
    scrollArea->show();
    scrollContents->show();

    CreateControls();
}

AudioMixerWindow::~AudioMixerWindow() {
    // The rows go first, while the window they point to is still whole.
    AudioLinesClear();
    // The guard ends with this body, so mutex is unlocked before it is destroyed as a member.
    std::lock_guard<Mutex> lock(mutex);
    delete messageWindow;
    messageWindow = nullptr;
    // The other controls are children of the window; the contents go with the scroll area.
}

// Draws the text twice: black and one pixel lower as a shadow, then the coloured text over it, so
// the order matters. Callers pass plain RRGGBB and the opaque alpha is added here: 0x777777
// becomes 0xFF777777.
void AudioMixerWindow::DrawBackgroundText(QPainter& painter, int x, int y, int width, int height,
                                          const QString& text, unsigned rgb) {
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(QRect(x, y + 1, width, height), Qt::AlignCenter, text);
    painter.setPen(QColor(QRgb(0xFF000000 | rgb)));
    painter.drawText(QRect(x, y, width, height), Qt::AlignCenter, text);
}

// Several positions given here are provisional: the footer, mute box, slider, read-out, meters and
// frames get their final ones from RepositionControls at the end.
void AudioMixerWindow::CreateControls() {
    labelFooter = new Label(this);
    labelFooter->setGeometry(40, 300, 80, 24);
    labelFooter->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelFooter->setFont(arial(QFont::Bold, 12));
    labelFooter->setPalette(labelPalette());

    btnClose = new Button(this);
    btnClose->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                        ":/res/transp/close_d.png");
    btnClose->move(buttonClosePos());
    btnClose->show();

    btnNewSource = new Button(this);
    const std::string hl = ":/res/transp/button/button_hl/";
    btnNewSource->setImages(hl + "normal.png", hl + "hight.png", hl + "pressed.png", hl + "disabled.png");
    btnNewSource->setGeometry(40, 390, 118, 26);
    btnNewSource->setTextStyled(tr("ADD SOURCE"), &TextStyle::style_button_white_11,
                                &TextStyle::style_button_white_disable_11, QStringLiteral(":/res/transp/Icon/plus.png"),
                                QStringLiteral(":/res/transp/Icon/plus.png"));
    btnNewSource->show();

    checkAutoMix = bigCheckBox(this, 180, 100, tr("AUTO MIX"), 18, kMixQ + "automix_icon.png");
    checkAutoMix->setToolTip(tr("When Auto-mix is on, Camera mode would broadcast only the Certified Device audio "
                                "input (or the system's Default Audio Device input if no Certified Device is "
                                "connected)"));
    checkHeadphoneMonitor =
        bigCheckBox(this, 300, 160, tr("Headphone monitor"), 24, kMixQ + "HeadphoneMonitor_icon.png");

    const std::string mute = kMix + "MasterMute/mute_";
    checkMute = new CheckBox(this);
    checkMute->setImages(mute + "ch_n.png", mute + "ch_h.png", mute + "ch_d.png", mute + "un_n.png",
                         mute + "un_h.png", mute + "un_d.png");
    checkMute->move(859, 325);

    sliderVolume = new Slider(Qt::Vertical, this);
    sliderVolume->setGeometry(858, 86, 0, 0);
    sliderVolume->setBackgroundImage(kMixQ + "master_vol_bg.png");
    sliderVolume->setCarriageImage(kMixQ + "master_btn_n.png", kMixQ + "master_btn_p.png",
                                   kMixQ + "master_btn_h.png", kMixQ + "master_btn_d.png");
    sliderVolume->setRange(0, 1023);
    // Unity gain, as in the rows. No handler is attached at this point, so the start value does
    // not count as a change of the volume.
    sliderVolume->setValue(512);
    sliderVolume->setSnap(512, 20);

    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter;
    labelSliderHl = imageLabel(this, QRect(857, 103, 42, 222), centred, kMixQ + "master_vol_hl.png");
    uvMeterLeft = verticalMeter(this);
    uvMeterRight = verticalMeter(this);
    labelUvBgLeft = imageLabel(this, QRect(713, 69, 104, 296), Qt::AlignLeft | Qt::AlignTop, kMixQ + "uv_bg.png");
    labelUvBgRight =
        imageLabel(this, QRect(803, 69, 104, 296), Qt::AlignLeft | Qt::AlignTop, kMixQ + "uv_bg_right.png");
    // The frames are opaque and lie around the meters: keep them behind, or the meters never show. The
    // left frame reaches under the right meter too, so both go under the left meter, the lower of the two.
    labelUvBgLeft->stackUnder(uvMeterLeft);
    labelUvBgRight->stackUnder(uvMeterLeft);

    labelDb = new Label(this);
    labelDb->setGeometry(38, 300, 80, 24);
    labelDb->setText(QStringLiteral("0.0"));
    labelDb->setAlignment(centred);
    labelDb->setFont(arial(QFont::Normal, 8));
    labelDb->setPalette(labelPalette());

    btnOvrLeft = lamp(this, 715, 70);
    btnOvrRight = lamp(this, 781, 70);

    comboMonoMode = ComboBoxCreateWithStyle(this, false);
    comboMonoMode->setGeometry(710, 356, 100, 20);
    comboMonoMode->setToolTip(tr("Mono mode"));
    comboMonoMode->setVisible(monoOnly);

    // These three calls come last because they use the controls made above: the drop-down is
    // filled, the handlers are attached and everything is placed.
    InitMonoMoneCombo();
    CreateHandlers();
    RepositionControls(getLastYPos());
}

// Attaches the controls that the window answers itself. The close button, master mute and master
// slider have their handlers in AudioMixerCommander.
void AudioMixerWindow::CreateHandlers() {
    btnNewSource->setPressedEvent(&handlerNewSource);
    checkAutoMix->setChangedEvent(&handlerAutoMix);
    checkHeadphoneMonitor->setChangedEvent(&handlerHeadphoneMonitor);
}

void AudioMixerWindow::InitMonoMoneCombo() {
    comboMonoMode->clear();
    // The order of the items is the meaning of monoMode: 0 Sum, 1 Average, 2 Left, 3 Right. A new
    // item also needs the upper limit in SetMonoMode raised.
    for (const QString& item : {tr("Sum"), tr("Average"), tr("Left"), tr("Right")})
        comboMonoMode->addItem(item);
    // Clearing and refilling moves the current index, so the stored mode is selected again.
    comboMonoMode->setCurrentIndex(monoMode);
}

void AudioMixerWindow::RepositionControls(int y) {
    // Without the button the controls have not been made yet, and there is nothing to place.
    if (!btnNewSource)
        return;
    // The footer alone follows y, at y + 70; the master controls below have fixed places.
    labelFooter->setGeometry(40, y + 70, 50, 24);
    checkMute->setGeometry(859, 325, 38, 24);
    sliderVolume->setGeometry(857, 103, 42, 222);
    labelDb->setGeometry(860, 89, 20, 11);
    // Comes after the slider has its geometry, because the lit part is computed from the slider's
    // height.
    UpdateMasterSliderHl();
    UpdateUvMeterGeometry();
    for (QWidget* control : std::initializer_list<QWidget*>{labelFooter, checkMute, sliderVolume, labelSliderHl, labelDb})
        control->show();
}

void AudioMixerWindow::UpdateMasterSliderHl() {
    const int p = sliderVolume->sliderPosition();
    // The height of 222 less 24 leaves 198 of travel. At position 512, t is 512 * 198 / 1024 = 99,
    // so the lit part runs from y 226 to the fixed lower edge.
    const int t = (1024 - p) * (sliderVolume->height() - 24) / 1024;
    // QRect includes both corner points, so at position 0 the top of 325 against the bottom of 324
    // gives a height of 0 and nothing is lit.
    labelSliderHl->setGeometry(QRect(QPoint(857, 127 + t), QPoint(898, 324)));
}

// Also decides what is seen in mono: the right meter, its frame and its lamp go and the mode
// drop-down appears, while the left meter keeps its place.
void AudioMixerWindow::UpdateUvMeterGeometry() {
    if (uvMeterLeft) {
        uvMeterLeft->setGeometry(728, 99, 10, 252);
        uvMeterLeft->show();
    }
    if (uvMeterRight) {
        uvMeterRight->setGeometry(794, 99, 10, 252);
        uvMeterRight->setVisible(!monoOnly);
    }
    if (labelUvBgLeft) {
        labelUvBgLeft->setGeometry(713, 69, 63, 296);
        labelUvBgLeft->show();
    }
    if (labelUvBgRight) {
        labelUvBgRight->setGeometry(773, 69, 63, 296);
        labelUvBgRight->setVisible(!monoOnly);
    }
    if (btnOvrRight)
        btnOvrRight->setVisible(!monoOnly);
    if (comboMonoMode)
        comboMonoMode->setVisible(monoOnly);
}

void AudioMixerWindow::SetMonoMode(bool mono, int mode) {
    monoOnly = mono;
    // Keeps a stored mode within the four items of the drop-down: -1 becomes 0 and 7 becomes 3.
    monoMode = mode < 0 ? 0 : mode > 3 ? 3 : mode;
    comboMonoMode->setCurrentIndex(monoMode);
    UpdateUvMeterGeometry();
}

// Two straight pieces that meet at unity in the middle; 0.001953125 is 1/512. Position 0 gives
// exactly 0, which a row shows as "-inf". Position 768 gives 1 + 6.943 * 0.5 = 4.47, and the top,
// 1023, gives 7.93, just short of maxVolume but still shown as "+18.0".
double AudioMixerWindow::PosToVolume(int p) const {
    if (p < 512)
        return (1 - minVolume) * (p * 0.001953125);
    if (p == 512)
        return 1.0;
    return 1 + (maxVolume - 1) * ((p - 512) * 0.001953125);
}

int AudioMixerWindow::VolumeToPos(double v) const {
    // A gain that is not a number also goes to the middle, as it would slip through the
    // comparisons and the clamp below.
    if (std::isnan(v) || v == 1.0)
        return 512;
    // The added 0.5 makes the final truncation round to the nearest position: a gain of 4.47 comes
    // to about 768.4 and gives 768, the position it came from.
    double position = 0;
    if (v < 1.0)
        position = (v - minVolume) / (1 - minVolume) * 512 + 0.5;
    else
        position = (v - 1) / (maxVolume - 1) * 512 + 0.5 + 512;
    // Far outside the range a stored gain would overflow the conversion; the sliders clamp anyway.
    return static_cast<int>(std::clamp(position, -1.0e6, 1.0e6));
}

// On false the four pointers are left as they were, so the caller must not use them. UpdateUvmetr
// calls this with mutex held.
bool AudioMixerWindow::GetUvMeterById(UvMeter*& left, UvMeter*& right, Button*& lampLeft, Button*& lampRight,
                                      int channels, int sourceId) {
    AudioMixerLine* line = getAudioLineBySourceId(sourceId);
    if (!line)
        return false;
    left = line->uvMeterLeft;
    right = line->uvMeterRight;
    lampLeft = line->btnOvrLeft;
    lampRight = line->btnOvrRight;
    // More than a lookup: when the source's channel count has changed, the row is laid out anew
    // before its meters get the levels.
    line->CheckChannels(channels);
    return true;
}

void AudioMixerWindow::UpdateUvmetr(int sourceId, int channels, int levelLeft, int levelRight, int peakLeft,
                                    int peakRight, bool overloadLeft, bool overloadRight, bool mute) {
    std::lock_guard<Mutex> lock(mutex);
    UvMeter* left = nullptr;
    UvMeter* right = nullptr;
    Button* lampLeft = nullptr;
    Button* lampRight = nullptr;
    if (!GetUvMeterById(left, right, lampLeft, lampRight, channels, sourceId))
        return;
    // A row with one channel is fed on both sides as well; its right meter and lamp are just
    // hidden.
    left->SetVolume(levelLeft)->SetVolumeMaxTick(peakLeft)->SetMute(mute);
    right->SetVolume(levelRight)->SetVolumeMaxTick(peakRight)->SetMute(mute);
    // The lamp is touched only when its state differs, which spares needless work as level reports
    // keep coming.
    if (lampLeft->isEnabled() != overloadLeft)
        lampLeft->setEnabled(overloadLeft);
    if (lampRight->isEnabled() != overloadRight)
        lampRight->setEnabled(overloadRight);
    left->update();
    right->update();
}

void AudioMixerWindow::UpdateUvmetr(int sourceId, bool disabled) {
    std::lock_guard<Mutex> lock(mutex);
    // A notice for a device without a row does nothing. The flag is turned round because setState
    // takes true for a usable row.
    if (AudioMixerLine* line = getAudioLineBySourceId(sourceId))
        line->setState(!disabled);
}

QRect AudioMixerWindow::captionRect() const {
    return QRect(25, 0, width() - 50, 60);
}

QSize AudioMixerWindow::sizeHint() const {
    return background.size();
}

void AudioMixerWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer Escape by rejecting and hiding the dialog, past the close button's
    // handler, which saves the master volume and mute.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void AudioMixerWindow::paintEvent(QPaintEvent* event) {
    if (paintDialogBackground(*this, *event, background))
        QDialog::paintEvent(event);
}

// Passes the address of the caller's command for the length of the call, so root must not keep the
// pointer. With no root the command is dropped.
void AudioMixerWindow::send(Command& command) {
    if (root)
        root->execCommand(&command);
}
