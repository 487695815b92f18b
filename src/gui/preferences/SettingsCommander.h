#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CaptureDeviceInfo.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EditHotKey;
class QLineEdit;
class PreferencesChoosers;
class SettingsWindow;
namespace settings {
class QuorvinSettings;
struct ShortCutParameters;
}

// The commander of the preferences window. It builds the window hidden, binds every control to one
// of its slots and its callbacks, fills the controls from the settings (LoadControls), and reacts
// while the user edits. It reaches the rest of the program only through commands and the settings.
//
// Of the window's callbacks only the web view's link callback is fired: a link clicked in the
// channel page opens in the desktop's browser (http, https and mailto only); the view stays.
// While the window is shown, a device plugged in is selected in the video source list and an
// unplugged one rebuilds it; hidden, device events change nothing (the next show reloads anyway).
//
// Save validates everything before it writes anything (the ranges, then empty and duplicate hot
// keys), stores the controls, moves the edits of a shipped preset into the custom level, asks the
// encoders which video values they can use and hands those to the pipeline. While a broadcast runs
// the new values are stored and asked about, but handed to the stages only once it stops: no stage
// changes its size under a running encoder.
//
// Not threaded: built, used and destroyed on the GUI thread; device events come through the
// root's hand-over to the GUI thread.
class SettingsCommander : public QObject, public CommandTarget {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QByteArray&)>;
    struct AspectRatioItem {
        QString name;
        int id;
        double ratio;
    };
    static const AspectRatioItem aspectRatioItems[3];

    SettingsCommander(CommandTarget* parent, const char* name);
    ~SettingsCommander() override;

    void execCommand(Command* command) override;
    void initialize() override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void CreateHandlers();
    void CreateConnection();
    void LoadControls();
    void UpdateVideoSourceCombo();

    // Saving (false: a check failed and nothing was written).
    bool isSettingsCorrect(QString& message);
    bool isHKSettingsCorrect(QString& message);
    bool SaveControls();
    bool SaveHotKey(EditHotKey* edit, int index, std::vector<settings::ShortCutParameters>& keys);

    // The video page.
    void SyncDeviceSettings();
    void SetVideoFpsText(double fps);
    bool HDCameraWarning(const CaptureDeviceInfo& device);
    // Stores the device choice and tells the tree, when it differs from the stored one.
    void storeDeviceChoice(const std::string& devicePath);
    void setAspectRatioOfHeight();
    void setAspectRatioOfWidth();
    void setAspectRatio(int width, int height);
    void setCustomAspectRatioText(double ratio);

    // The audio page.
    void LoadAudioBitrate(int rate, int channels);
    void SetAudioSampleRateComboIndex(int rate);

    // What opens clicked links; the desktop's handler unless a test sets its own.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // Told the name of every slot as it runs; for tests.
    void setSlotObserver(std::function<void(const char*)> observer) { m_slotObserver = std::move(observer); }
    // The folder and file choosers; the toolkit's unless a test sets its own.
    void setChoosers(std::unique_ptr<PreferencesChoosers> choosers);
    // What writes the log archive; the program's unless a test sets its own.
    void setLogSaver(std::function<bool()> saver) { m_saveLogs = std::move(saver); }
    // How many monitors the desktop has; the desktop's own count unless a test sets its own.
    void setMonitorCounter(std::function<int()> counter) { m_monitorCount = std::move(counter); }
    // True while video values saved during a broadcast wait for its stop.
    bool holdsPendingApply() const { return m_pendingApply.has_value(); }

    double aspectRatio = 1.0;
    double customAspectRatio = 1.0;
    double frameRate = 30.0;
    std::string backgroundImagePath;
    SettingsWindow* settingsWindow = nullptr;
    bool isMultiQuality = false;
    QString stereoText;
    QString monoText;
    int loadedChannels = -1;
    // The choices that take effect at once, as they were when the window was filled: CANCEL puts
    // them back.
    std::optional<std::string> loadedDevicePath;
    std::optional<std::string> loadedAudioMaster;
    std::vector<CaptureDeviceInfo> captureDevices;
    std::string selectedDevicePath;
    int noCameraIndex = 0;

public slots:
    void oncomboVideoSourceActivated(int index);
    void oncomboAudioTargetBitrateActivated(int index);
    void oncomboAudioChannelsActivated(int index);
    void oncomboSamplingRateActivated(int index);
    void oncomboAspectRatioActivated(int index);

    void onbtnChooseRecordingLocationClicked(bool checked);
    void onbtnVideoSettingsClicked(bool checked);
    void onbtnVideoCroppingClicked(bool checked);
    void onbtnVideoInputsClicked(bool checked);
    void onbtnSaveLogsClicked(bool checked);
    void onbtnLoadBackgroundClicked(bool checked);
    void onbtnRemoveBackgroundClicked(bool checked);
    void onbtnClearCacheClicked(bool checked);

    void onbtnTabGeneralClicked(bool checked);
    void onbtnTabVideoClicked(bool checked);
    void onbtnTabAudioClicked(bool checked);
    void onbtnTabDesktopClicked(bool checked);
    void onbtnTabHotkeysClicked(bool checked);
    void onbtnTab3DLiveClicked(bool checked);

    void oncheckGoLiveAutomaticallyPressed();
    void oncheckOnDemandPressed();
    void oncheckAutoPilotPressed();
    void oncheckChannelPagePressed();
    void oncheckIphoneStreamPressed();
    void oncheckLockRatioPressed();
    void oncheckDeviceRatePressed();
    void oncheckShowMousePressed();
    void oncheckShowPreviewPressed();
    void oncheckShowPreviewInWinPressed();
    void oncheckHighlightMousePressed();
    void oncheckUseHardwareAccelerationPressed();
    void oncheckSaveVideoToFilePressed();
    void oncheckLanguagePressed();
    void oncheckQualitySuggestionPressed();
    void oncheckMinimizeWindowPressed();
    void oncheckCameraAudioPressed();
    void oncheckScreenAudioPressed();
    void oncheckAutoMixPressed();
    void oncheckAudioMasterPressed();

    void onbtnCloseClicked(bool checked);
    void onbtnAboutClicked(bool checked);
    void onbtnConfigureClicked(bool checked);
    void onbtnSaveClicked(bool checked);
    void onbtnCancelClicked(bool checked);
    void onbtnCopySourceClicked(bool checked);
    void onbtnAudioMixerSpawnerClicked(bool checked);

    void oneditOutputXEdited();
    void oneditOutputYEdited();
    void oneditVideoTargetFrameRateEdited();
    void oneditVideoTargetBitrateEdited();
    void oneditKeyframeIntervalEdited();

    void oneditHighlightMouseChanged();
    void oneditUvCalibrationChanged();
    void oneditRestartStreamIntervalChanged();
    void oneditBroadcastStartChanged();
    void oneditBroadcastStopChanged();
    void oneditZoomInChanged();
    void oneditZoomOutChanged();
    void oneditCameraChanged();
    void onedit3DMixChanged();
    void onedit2DMixChanged();
    void oneditCaptureChanged();
    void oneditMinimizeChanged();
    void oneditGreenBracketsChanged();

    void oncheck3DLivePressed();

    // Connected to no control.
    void oncheckAeroAlwaysPressed();
    void oncheckAeroNeverPressed();
    void oncheckAeroAskPressed();
    void oncheckVBRPressed();

private:
    void onQuitCmd();
    void onStopBroadcastCmd();
    settings::QuorvinSettings* settingsRoot();
    // A user text through the program's translation.
    QString translate(const char* text);
    // A plain box with an Ok button, shown synchronously through the root.
    void messageBox(const QString& title, const QString& text);
    // A message box telling of a success, with the information icon.
    void informationBox(const QString& title, const QString& text);
    // The ten hot-key edits in save order, with their list indexes.
    std::vector<std::pair<EditHotKey*, int>> hotKeyEdits() const;
    // Marks the rows whose stored key another program holds.
    void markRefusedHotKeys();
    // The channel count the audio page shows.
    int selectedChannels() const;
    int selectedRate() const;
    void writeVideoSettings(const ApplyVideoSettingsCmd& apply);
    // Holds a size edit inside its limits; true when the other side is to follow.
    bool limitTypedSide(QLineEdit* edit, int max);
    // Cancel and Close: the channel count back as loaded, the window hidden, the mixer closed.
    void dropEdits();
    void onDeviceStateEventCmd(Command* command);
    // Logs the slot's text and tells the observer.
    void ran(const char* slot, const char* text);
    void tab(const char* slot, const char* text, int page);
    // Asks the GUI root for the main window alone, which hides the preferences.
    void showMainWindowOnly();
    void sendToRoot(Command& command);

    void onfocusOutEventYOccured();
    void onmouseClickSetEventOccured();
    void onmouseMoveSetEventOccured();
    void onshowWinEventOccured();
    void onhideWinEventOccured();
    void onactivateWinEventOccured();
    void ondeactivateWinEventOccured();
    void onsliderCameraAudioOccured();
    void onsliderScreenAudioOccured();
    void onwebviewPressedOccured();

    EventHandler<SettingsCommander> focusOutEventYHandler{this, &SettingsCommander::onfocusOutEventYOccured};
    EventHandler<SettingsCommander> mouseClickSetHandler{this, &SettingsCommander::onmouseClickSetEventOccured};
    EventHandler<SettingsCommander> mouseMoveSetHandler{this, &SettingsCommander::onmouseMoveSetEventOccured};
    EventHandler<SettingsCommander> showWinHandler{this, &SettingsCommander::onshowWinEventOccured};
    EventHandler<SettingsCommander> hideWinHandler{this, &SettingsCommander::onhideWinEventOccured};
    EventHandler<SettingsCommander> activateWinHandler{this, &SettingsCommander::onactivateWinEventOccured};
    EventHandler<SettingsCommander> deactivateWinHandler{this, &SettingsCommander::ondeactivateWinEventOccured};
    EventHandler<SettingsCommander> sliderCameraAudioHandler{this, &SettingsCommander::onsliderCameraAudioOccured};
    EventHandler<SettingsCommander> sliderScreenAudioHandler{this, &SettingsCommander::onsliderScreenAudioOccured};
    EventHandler<SettingsCommander> webviewPressedHandler{this, &SettingsCommander::onwebviewPressedOccured};

    UrlOpener m_openUrl;
    std::function<void(const char*)> m_slotObserver;
    std::unique_ptr<PreferencesChoosers> m_choosers;
    std::function<bool()> m_saveLogs;
    std::function<int()> m_monitorCount;
    std::optional<ApplyVideoSettingsCmd> m_pendingApply;
};
