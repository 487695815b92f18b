#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CaptureDeviceInfo.h"
#include "Control/CommandTarget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SettingsWindow;

// The commander of the preferences window. It builds the window hidden, binds every control to one
// of its slots and its callbacks, fills the controls from the settings (LoadControls), and reacts
// while the user edits. It reaches the rest of the program only through commands and the settings.
//
// Of the window's callbacks only the web view's link callback is fired: a link clicked in the
// channel page opens in the desktop's browser (http, https and mailto only); the view stays.
// While the window is shown, a device plugged in is selected in the video source list and an
// unplugged one rebuilds it; hidden, device events change nothing (the next show reloads anyway).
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

    // What opens clicked links; the desktop's handler unless a test sets its own.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // Told the name of every slot as it runs; for tests.
    void setSlotObserver(std::function<void(const char*)> observer) { m_slotObserver = std::move(observer); }

    double aspectRatio = 1.0;
    double customAspectRatio = 1.0;
    double frameRate = 30.0;
    std::string backgroundImagePath;
    SettingsWindow* settingsWindow = nullptr;
    bool isMultiQuality = false;
    QString stereoText;
    QString monoText;
    int loadedChannels = -1;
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
};
