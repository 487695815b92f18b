#pragma once

#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/EventHandler.h"

#include "Control/AudioDeviceEntry.h"
#include "Control/Mutex.h"

#include <QPixmap>

#include <atomic>
#include <string>
#include <vector>

class AudioMixerLine;
class Button;
class CheckBox;
class Command;
class CommandTarget;
class Label;
class MessageWindow;
class QComboBox;
class QPainter;
class QScrollArea;
class ScrollWidgetContents;
class Slider;
class UvMeter;
struct AudioCurDevice;

// The audio mixer dialog: a scroll list of source lines on the left (one per source of the audio
// grabber, each with a device choice, volume, mute and meters) and the master line on the right
// (volume, mute, two meters, the mono mode), with "ADD SOURCE", "AUTO MIX" and "Headphone
// monitor" below. The window turns the lines' controls into commands for the audio grabber, sent
// through the root; the commander handles the master controls, the close button and the window's
// lifetime, and reaches the controls directly.
//
// GUI thread only, except UpdateUvmetr(sourceId, disabled), which the commander may call from the
// audio thread's notices; `mutex` (re-entrant) guards the line list and the meters, and is always
// taken after the commander's own lock.
class AudioMixerWindow : public CustomDialog {
    Q_OBJECT
public:
    // `root` receives every command the window sends; null sends nothing.
    explicit AudioMixerWindow(CommandTarget* root, QWidget* parent = nullptr);
    ~AudioMixerWindow() override;

    // The gain at the top of the volume sliders: +18 dB, as the root computes it.
    static double maxAudioGain();
    double PosToVolume(int position) const;
    int VolumeToPos(double gain) const;

    void SetMonoMode(bool monoOnly, int mode);
    void UpdateMasterSliderHl();
    void UpdateUvMeterGeometry();
    void RepositionControls(int y);
    void UpdateUvmetr(int sourceId, int channels, int levelLeft, int levelRight, int peakLeft, int peakRight,
                      bool overloadLeft, bool overloadRight, bool mute);
    // Invokable: the commander queues it onto the GUI thread by name.
    Q_INVOKABLE void UpdateUvmetr(int sourceId, bool disabled);
    bool GetUvMeterById(UvMeter*& left, UvMeter*& right, Button*& lampLeft, Button*& lampRight, int channels,
                        int sourceId);

    // Source lines and devices.
    int getLastYPos() const;
    int getSourceId(int index) const;
    int getFreeSourceId() const;
    AudioMixerLine* getAudioLineBySourceId(int sourceId) const;
    AudioMixerLine* getAudioLineByDeviceId(const std::string& id) const;
    int getSourceIdByDeviceId(const std::string& id) const;
    const AudioDeviceEntry* GetAudioDeviceById(const std::string& id) const;
    std::string GetAudioDeviceId(int index) const;
    int getCountActiveDevices(int exceptIndex) const;
    bool AudioDeviceIsSelected(const std::string& id, int exceptIndex) const;
    void SetAudioDevice(int index, const std::string& id, bool select);
    void UpdateAudioDevices(int index);
    void UpdateAudioDevices(int index, const std::string& id);
    int CreateAudioLine(int top, int index);
    void DeleteAudioLine(int index);
    void DeleteAudioLine(const std::string& id);
    void AudioLinesClear();
    void ReindexAudioLine();
    void InitAudioDevices(bool listOnly);
    void AddDeviceLine(const AudioCurDevice* record);
    void RestartAudioDevice();

    // What the lines report.
    void onsliderVolumeChange(int index, int position);
    void oncheckMuteChange(int index, bool mute);
    void oncheckMonoChange(int index, bool mono);
    void oncomboSourceItemSelected(int index);
    void onbtnDeletePressed(int index);
    void InterruptAutoMix();
    void setBroadcastingMode(int mode);
    void setMuteToEffectMode();

    QPoint buttonClosePos() const { return QPoint(898, 30); }
    QRect captionRect() const override;
    QSize sizeHint() const override;

    QPixmap background;
    double minVolume = 0.0;
    double maxVolume;
    bool monoOnly = false;
    int monoMode = 0;
    std::string speakerDeviceId;
    std::atomic<int> broadcastingMode{0};
    std::vector<AudioDeviceEntry> audioDevices;
    std::vector<AudioMixerLine*> audioLines;
    QScrollArea* scrollArea = nullptr;
    ScrollWidgetContents* scrollContents = nullptr;
    Label* labelFooter = nullptr;
    CheckBox* checkMute = nullptr;
    Slider* sliderVolume = nullptr;
    Label* labelDb = nullptr;
    Label* labelSliderHl = nullptr;
    Label* labelUvBgLeft = nullptr;
    Label* labelUvBgRight = nullptr;
    Button* btnClose = nullptr;
    Button* btnNewSource = nullptr;
    CheckBox* checkAutoMix = nullptr;
    CheckBox* checkHeadphoneMonitor = nullptr;
    UvMeter* uvMeterLeft = nullptr;
    UvMeter* uvMeterRight = nullptr;
    mutable Mutex mutex;
    Button* btnOvrLeft = nullptr;
    Button* btnOvrRight = nullptr;
    QComboBox* comboMonoMode = nullptr;
    MessageWindow* messageWindow = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void CreateHandlers();
    void InitMonoMoneCombo();
    void DrawBackgroundText(QPainter& painter, int x, int y, int width, int height, const QString& text,
                            unsigned rgb);
    void applyLineCount();
    void showWarning(const QString& text);
    void send(Command& command);
    // The channel's own gain and mute back to the grabber, unsaved.
    void sendRecordVolume(const AudioCurDevice& record);
    void onbtnNewSourcePressed();
    void oncheckAutoMixPressed();
    void oncheckHeadphoneMonitorPressed();
    void oncloseMessageBox();

    CommandTarget* root;
    EventHandler<AudioMixerWindow> handlerNewSource{this, &AudioMixerWindow::onbtnNewSourcePressed};
    EventHandler<AudioMixerWindow> handlerAutoMix{this, &AudioMixerWindow::oncheckAutoMixPressed};
    EventHandler<AudioMixerWindow> handlerHeadphoneMonitor{this,
                                                           &AudioMixerWindow::oncheckHeadphoneMonitorPressed};
    EventHandler<AudioMixerWindow> handlerCloseMessage{this, &AudioMixerWindow::oncloseMessageBox};
};
