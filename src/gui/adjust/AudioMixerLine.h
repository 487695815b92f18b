#pragma once

#include "gui/widgets/EventHandler.h"

#include <QPixmap>
#include <QWidget>

class AudioMixerWindow;
class Button;
class CheckBox;
class Label;
class QComboBox;
class Slider;
class UvMeter;

// One row of the audio mixer: number (counted from 1), delete button, source drop-down, mute box, volume slider
// with its lit groove, the dB read-out of the slider, one or two level meters with overload lamps
// and a hidden mono box. The row paints only its background; its controls live on the row's parent
// (the scroll area's contents) at positions computed from left and top, so the window moves a row
// by giving it a new top. Every user action is reported to the window; the row keeps no link to
// the audio pipeline. GUI thread only.
class AudioMixerLine : public QWidget {
    Q_OBJECT
public:
    AudioMixerLine(QWidget* parent, AudioMixerWindow* mixerWindow, int top, int index);
    ~AudioMixerLine() override;

    void setIndex(int top, int index);
    void setSourceId(int id);
    // Moves the slider and the mute box without reporting the volume as the user's.
    void setVolume(int position, bool mute);
    void setMono(bool mono);
    // Greys the row (false) while its source's device is disabled.
    void setState(bool enabled);
    void CheckChannels(int count);
    void repositionControls();
    void UpdateVolumeSlider();

    QWidget* parentWidget;
    AudioMixerWindow* mixerWindow;
    int sourceId = -1;
    int index;
    int left = 10;
    int top;
    Label* labelIndex = nullptr;
    QComboBox* comboSource = nullptr;
    CheckBox* checkMute = nullptr;
    CheckBox* checkMono = nullptr;
    Slider* sliderVolume = nullptr;
    bool settingVolume = false;
    bool settingMute = false;
    bool fillingSources = false;
    Label* labelSliderHl = nullptr;
    Button* btnDelete = nullptr;
    Button* btnDb = nullptr;
    UvMeter* uvMeterLeft = nullptr;
    UvMeter* uvMeterRight = nullptr;
    Button* btnOvrLeft = nullptr;
    Button* btnOvrRight = nullptr;
    int channels = 2;
    double volume = 1.0;
    int deviceType = 0;

    // The dB read-out of a gain: "-inf" for 0, "+6.0" above unity, "0.0" at unity, "-6.0" below.
    static QString dbText(double gain);

public slots:
    void oncomboSourceItemSelected(int item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void CreateHandlers();
    void sliderVolumeUpdate();
    void onsliderVolumeChange();
    void oncheckMuteChange();
    void onbtnDeletePressed();
    void oncheckMonoChange();

    EventHandler<AudioMixerLine> handlerBtnDelete{this, &AudioMixerLine::onbtnDeletePressed};
    EventHandler<AudioMixerLine> handlerCheckMute{this, &AudioMixerLine::oncheckMuteChange};
    EventHandler<AudioMixerLine> handlerSliderVolume{this, &AudioMixerLine::onsliderVolumeChange};
    EventHandler<AudioMixerLine> handlerCheckMono{this, &AudioMixerLine::oncheckMonoChange};
    QPixmap background;
};
