/*
 * Builds one mixer row and keeps its controls in step with each other. The constructor makes the
 * controls as siblings of the row on the same parent and lays them out from left and top; a new
 * place or channel count lays them out again. A change of the slider or mute box enters through an
 * event handler, refreshes what the row shows and goes on to the mixer window with the row's
 * index. The flags settingVolume, settingMute and fillingSources hold back reactions meant for the
 * user's own changes, and a null mixerWindow stops all reports.
 */
#include "gui/adjust/AudioMixerLine.h"

#include "gui/adjust/AudioMixerWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/UvMeter.h"

#include <QComboBox>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The same folder in two string types: the Button and CheckBox calls build std::string paths, the
// Slider calls and skin() build QString ones. Change both together.
const std::string kMix = ":/res/transp/AudioMixWnd/";
const QString kMixQ = QStringLiteral(":/res/transp/AudioMixWnd/");

QImage skin(const char* name) {
    return SkinCache::instance().image(kMixQ + QLatin1String(name));
}

UvMeter* makeMeter(QWidget* parent) {
    auto* meter = new UvMeter(parent);
    meter->SetStyle(UvMeter::UV_HORIZONTAL)
        ->SetImageColor(skin("uvmeter_h_color.png"))
        ->SetImageDark(skin("uvmeter_h_d_gray.png"))
        ->SetImageGray(skin("uvmeter_h_gray.png"))
        ->SetImagePeek(skin("uvmeter_h_peek.png"))
        ->SetImagePeekBlack(skin("uvmeter_h_peek_black.png"))
        ->SetDbMin(-48.0);
    return meter;
}

// The enabled state of a lamp is its light: the first three images are the lit ovr_h, the disabled
// one is the dark ovr_n. It starts dark, and UpdateUvmetr in the window enables it on overload.
Button* makeLamp(QWidget* parent) {
    auto* lamp = new Button(parent);
    lamp->setImages(kMix + "ovr_h.png", kMix + "ovr_h.png", kMix + "ovr_h.png", kMix + "ovr_n.png");
    lamp->setEnabled(false);
    return lamp;
}

} // namespace

AudioMixerLine::AudioMixerLine(QWidget* parent, AudioMixerWindow* mixerWindow, int top, int index)
    : QWidget(parent), parentWidget(parent), mixerWindow(mixerWindow), index(index), top(top) {
    // Needs index and top from the initialisers for the number and the layout. The call only moves
    // the row; its size comes from the background image below.
    CreateControls();
    background = QPixmap::fromImage(skin("mixer_line_bg.png"));
    setGeometry(0, top, background.width(), background.height());
    setAttribute(Qt::WA_TranslucentBackground);
}

AudioMixerLine::~AudioMixerLine() {
    // Nothing reports while the controls go.
    mixerWindow = nullptr;
    // The controls are children of parentWidget, not of the row, so deleting the row alone would
    // leave them on the mixer.
    auto drop = [](auto*& control) {
        delete control;
        control = nullptr;
    };
    drop(labelIndex);
    drop(comboSource);
    drop(checkMute);
    drop(checkMono);
    drop(sliderVolume);
    drop(btnDelete);
    drop(btnDb);
    drop(uvMeterLeft);
    drop(uvMeterRight);
    drop(labelSliderHl);
    drop(btnOvrLeft);
    drop(btnOvrRight);
}

void AudioMixerLine::CreateControls() {
    QFont numberFont(QStringLiteral("Arial"));
    numberFont.setWeight(QFont::Bold);
    numberFont.setPixelSize(14);
    QPalette numberPalette;
    numberPalette.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    numberPalette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    numberPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128, 255));

    labelIndex = new Label(parentWidget);
    labelIndex->setText(QString::number(index + 1));
    labelIndex->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelIndex->setFont(numberFont);
    labelIndex->setPalette(numberPalette);

    btnDelete = new Button(parentWidget);
    btnDelete->setImages(kMix + "delete_n.png", kMix + "delete_h.png", kMix + "delete_p.png",
                         kMix + "delete_d.png");

    btnDb = new Button(parentWidget);
    btnDb->setImages(kMix + "db_n.png", kMix + "db_h.png", kMix + "db_h.png", kMix + "db_d.png");
    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setWeight(QFont::Normal);
    captionFont.setPixelSize(9);
    btnDb->setTextFont(captionFont);
    btnDb->setCaption(QStringLiteral("0.0"));
    btnDb->setTextOffset(5, 9);

    comboSource = ComboBoxCreateWithStyle(parentWidget, false);
    comboSource->resize(175, 20);
    // The row is lowered after the drop-down and so ends up at the very bottom, with its painted
    // background under the controls instead of over them.
    comboSource->lower();
    lower();
    comboSource->setToolTip(tr("Select audio sources"));

    checkMute = new CheckBox(parentWidget);
    checkMute->setImages(kMix + "mutes_ch_n.png", kMix + "mutes_ch_h.png", kMix + "mutes_ch_d.png",
                         kMix + "mutes_un_n.png", kMix + "mutes_un_h.png", kMix + "mutes_un_d.png");
    checkMute->setToolTip(tr("Mute"));

    sliderVolume = new Slider(Qt::Horizontal, parentWidget);
    sliderVolume->setGeometry(0, 0, 0, 0);
    sliderVolume->setBackgroundImage(kMixQ + "slider_h_bg_fill.png");
    sliderVolume->setCarriageImage(kMixQ + "slider_h_n.png", kMixQ + "slider_h_p.png", kMixQ + "slider_h_h.png",
                                   kMixQ + "slider_h_d.png");
    sliderVolume->setRange(0, 1023);
    // 512 is unity gain in PosToVolume, which matches the 0.0 caption given to btnDb. The handler
    // is not attached yet, so this start value is not reported.
    sliderVolume->setValue(512);
    sliderVolume->setSnap(512, 20);

    labelSliderHl = new Label(parentWidget);
    labelSliderHl->setPixmap(QPixmap::fromImage(skin("slider_h_hl.png")));

    uvMeterLeft = makeMeter(parentWidget);
    uvMeterRight = makeMeter(parentWidget);
    uvMeterRight->setVisible(channels > 1);
    btnOvrLeft = makeLamp(parentWidget);
    btnOvrRight = makeLamp(parentWidget);
    btnOvrRight->setVisible(channels == 2);

    const std::string box = ":/res/transp/button/check_box/";
    checkMono = new CheckBox(parentWidget);
    checkMono->setImages(box + "check_box_C.png", box + "check_box_C_H.png", box + "check_box_C_D.png",
                         box + "check_box_U.png", box + "check_box_U_H.png", box + "check_box_U_D.png");
    checkMono->setToolTip(tr("Mono"));
    checkMono->hide();

    CreateHandlers();
    repositionControls();
}

void AudioMixerLine::CreateHandlers() {
    // activated is emitted for a choice made by the user, even of the item already shown, and not
    // when code changes the index.
    connect(comboSource, &QComboBox::activated, this, &AudioMixerLine::oncomboSourceItemSelected);
    checkMute->setChangedEvent(&handlerCheckMute);
    sliderVolume->m_valueChangedEvent = &handlerSliderVolume;
    btnDelete->setPressedEvent(&handlerBtnDelete);
}

// Works in the parent's coordinates, as the controls are the row's siblings. The slider ends at L
// + 259 + 136 = L + 395, where the dB read-out begins.
void AudioMixerLine::repositionControls() {
    const int L = left;
    const int T = top + 19;
    const bool mono = channels == 1;
    labelIndex->setGeometry(L, T, 30, 24);
    btnDelete->move(L + 15, T - 3);
    btnDb->move(L + 395, T - 3);
    comboSource->move(L + 50, T);
    checkMute->setGeometry(L + 233, T - 3, 26, 26);
    sliderVolume->setGeometry(L + 259, T - 4, 136, 28);
    checkMono->setGeometry(L + 638, T + 3, 26, 26);
    move(0, top);
    // A single meter sits at T + 5, about halfway between the T - 1 and T + 10 of a stereo pair.
    uvMeterLeft->setGeometry(L + 447, mono ? T + 5 : T - 1, 145, 11);
    uvMeterRight->setGeometry(L + 447, mono ? T + 5 : T + 10, 145, 11);
    btnOvrLeft->move(L + 595, mono ? T - 4 : T - 10);
    btnOvrRight->move(L + 595, T + 1);
    // Has to follow the slider's setGeometry, because the lit part is computed from the slider's
    // width.
    UpdateVolumeSlider();
    // checkMono is left out and stays hidden; labelSliderHl is left to UpdateVolumeSlider, which
    // does not show it on a greyed row.
    for (QWidget* control : std::initializer_list<QWidget*>{labelIndex, comboSource, checkMute, sliderVolume,
                                                            uvMeterLeft, btnDelete, btnDb, btnOvrLeft})
        control->show();
    uvMeterRight->setVisible(channels > 1);
    btnOvrRight->setVisible(channels == 2);
    show();
}

void AudioMixerLine::UpdateVolumeSlider() {
    const int p = sliderVolume->sliderPosition();
    // Of the 136 pixels 25 are taken off, leaving 111 of travel. At position 512 the cut is 512 *
    // 111 / 1024 = 55 and 56 pixels are lit; at 0 the cut is 111 and nothing is lit.
    const int cut = (1024 - p) * (sliderVolume->width() - 25) / 1024;
    labelSliderHl->setGeometry(left + 259, top + 15, 111 - cut, 28);
    // The mute box's enabled state stands for the whole row: without this test, moving the slider
    // of a greyed row would bring back the groove that setState hid.
    if (checkMute->isEnabled())
        labelSliderHl->show();
}

// index counts from 0 and goes into the reports to the window, so it must follow the row's place.
// Index 1 shows as 2.
void AudioMixerLine::setIndex(int newTop, int newIndex) {
    top = newTop;
    index = newIndex;
    labelIndex->setText(QString::number(index + 1));
    repositionControls();
}

void AudioMixerLine::setSourceId(int id) {
    sourceId = id;
    labelIndex->setToolTip(QString::asprintf("%d", id));
}

// settingVolume keeps the stored volume and the window's volume handler out of this, while a
// slider change still refreshes the read-out and the groove. A change of the mute box does go to
// the window, only without InterruptAutoMix.
void AudioMixerLine::setVolume(int position, bool mute) {
    settingVolume = true;
    sliderVolume->setValue(position);
    checkMute->setChecked(mute);
    sliderVolume->update();
    checkMute->update();
    settingVolume = false;
}

void AudioMixerLine::setMono(bool mono) {
    if (checkMono)
        checkMono->setChecked(mono);
}

// The slider and the drop-down are not disabled here and stay usable on a greyed row.
void AudioMixerLine::setState(bool enabled) {
    checkMute->setEnabled(enabled);
    btnDb->setEnabled(enabled);
    labelSliderHl->setVisible(enabled);
    const QImage grey = skin(enabled ? "uvmeter_h_gray.png" : "uvmeter_h_d_gray.png");
    uvMeterLeft->SetImageGray(grey);
    uvMeterRight->SetImageGray(grey);
}

// Reached with each level report that finds its row, so an unchanged count returns at once.
void AudioMixerLine::CheckChannels(int count) {
    if (count == channels)
        return;
    uvMeterRight->setVisible(count > 1);
    btnOvrRight->setVisible(count > 1);
    // Stored before the layout, which reads channels to choose between the mono and stereo places.
    channels = count;
    repositionControls();
}

QString AudioMixerLine::dbText(double gain) {
    if (gain == 0)
        return QStringLiteral("-inf");
    // d0 is about -90.3. A gain of 0.5 adds 20 * log10(16383.5) = 84.3 and reads "-6.0". A
    // negative gain skips the logarithm and reads "-90.3".
    const double d0 = -20 * std::log10(32767.0);
    const double scaled = 32767 * gain;
    const double d = (scaled > 0 || std::isnan(scaled)) ? d0 + 20 * std::log10(scaled) : d0;
    // The small threshold keeps a rounding remainder just above 0 from showing unity as "+0.0".
    return d > 0.00009 ? QString::asprintf("+%.1f", d) : QString::asprintf("%.1f", d);
}

void AudioMixerLine::sliderVolumeUpdate() {
    if (!mixerWindow)
        return;
    UpdateVolumeSlider();
    const double v = mixerWindow->PosToVolume(sliderVolume->value());
    if (!settingVolume)
        volume = v;
    btnDb->setCaption(dbText(v));
    btnDb->update();
    if (!settingVolume)
        mixerWindow->onsliderVolumeChange(index, sliderVolume->value());
}

void AudioMixerLine::onsliderVolumeChange() {
    sliderVolumeUpdate();
}

void AudioMixerLine::oncheckMuteChange() {
    if (!mixerWindow)
        return;
    const bool muted = settingMute ? false : checkMute->isChecked();
    if (!settingVolume)
        mixerWindow->InterruptAutoMix();
    if (settingMute)
        return;
    mixerWindow->oncheckMuteChange(index, muted);
    // Puts the box back to the state just reported, in case the window's handler changed it;
    // settingMute stops this change from being reported a second time.
    settingMute = true;
    checkMute->setChecked(muted);
    settingMute = false;
}

void AudioMixerLine::oncomboSourceItemSelected(int) {
    if (!mixerWindow)
        return;
    // With fillingSources set the auto mix goes on undisturbed, but the window is told of the
    // selection either way.
    if (!fillingSources)
        mixerWindow->InterruptAutoMix();
    mixerWindow->oncomboSourceItemSelected(index);
}

void AudioMixerLine::onbtnDeletePressed() {
    if (!mixerWindow)
        return;
    mixerWindow->InterruptAutoMix();
    // Stays last, so that no member of the row is used after the window has handled the deletion.
    mixerWindow->onbtnDeletePressed(index);
}

void AudioMixerLine::oncheckMonoChange() {
    if (mixerWindow)
        mixerWindow->oncheckMonoChange(index, checkMono->isChecked());
}

void AudioMixerLine::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Copies just the damaged part from the same place in the pixmap, which fits because the row
    // was given the pixmap's size.
    painter.drawPixmap(event->rect(), background, event->rect());
}
