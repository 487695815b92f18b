#include "gui/preferences/SettingsCommander.h"

#include "gui/preferences/SettingsWindow.h"

#include "gui/web/WebView.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Slider.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "capture/CaptureManager.h"
#include "platform/desktop/UrlOpener.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"
#include "settings/ServiceEndpoints.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// ShowWindowsCmd's bit of the main window.
constexpr int kMainWindow = 0x04;
// TestCmd's role of the preferences commander.
constexpr int kPreferencesRole = 2;

settings::QuorvinSettings* settingsOf(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    return services ? services->settingsRoot() : nullptr;
}

QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

} // namespace

const SettingsCommander::AspectRatioItem SettingsCommander::aspectRatioItems[3] = {
    {QStringLiteral("4:3"), 1, 4.0 / 3.0},
    {QStringLiteral("16:9"), 2, 16.0 / 9.0},
    {QStringLiteral("custom"), 3, 1.0},
};

SettingsCommander::SettingsCommander(CommandTarget* parent, const char* name)
    : QObject(nullptr), CommandTarget(parent, name), m_openUrl(&openUrl) {
    m_commander_id = 38;
    DebugLog("SettingsCommander:: Load Settings");
}

SettingsCommander::~SettingsCommander() {
    delete settingsWindow;
    settingsWindow = nullptr;
}

void SettingsCommander::sendToRoot(Command& command) {
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&command);
}

void SettingsCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, "Initialize Settings Window");
    sendToRoot(progress);
    DebugLog("SettingsCommander:: Initialize");

    settings::QuorvinSettings* store = settingsOf(this);
    const settings::ServiceEndpoints endpoints =
        store ? settings::ServiceEndpoints::read(store->GetGlobal()) : settings::ServiceEndpoints{};
    settingsWindow = new SettingsWindow(nullptr, QString::fromStdString(endpoints.mobileSite));
    settingsWindow->setVisible(false);
    settingsWindow->setPageSource([this] {
        SettingsWindow::PageSource source;
        settings::QuorvinSettings* root = settingsOf(this);
        if (!root)
            return source;
        auto global = root->GetGlobal();
        source.siteHost = settings::ServiceEndpoints::read(global).siteHost;
        source.channel = global->GetItemContent("rtmp_quorvin_channel");
        source.userName = global->User_name();
        source.password = global->Password();
        return source;
    });
    stereoText = translated(this, "stereo");
    monoText = translated(this, "mono");

    CreateHandlers();
    CreateConnection();
    LoadControls();

    TestCmd test;
    test.commander = this;
    test.role = kPreferencesRole;
    sendToRoot(test);
}

void SettingsCommander::ReceivePacket(Packet*, int) {}

void SettingsCommander::execCommand(Command* command) {
    if (command->type() == QuitCmd::kTypeId) {
        logHandlerEnter(command);
        onQuitCmd();
        logHandlerLeave(command);
    } else if (command->type() == DeviceStateEventCmd::kTypeId) {
        logHandlerEnter(command);
        onDeviceStateEventCmd(command);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void SettingsCommander::onQuitCmd() {
    if (settingsWindow)
        settingsWindow->closeForQuit();
}

void SettingsCommander::onDeviceStateEventCmd(Command* command) {
    if (!settingsWindow || !settingsWindow->isShown)
        return;
    const auto* event = static_cast<DeviceStateEventCmd*>(command);
    switch (event->state) {
    case 0:
        selectedDevicePath = event->path;
        UpdateVideoSourceCombo();
        break;
    case 1:
        UpdateVideoSourceCombo();
        break;
    default:
        break;
    }
}

void SettingsCommander::CreateHandlers() {
    SettingsWindow& w = *settingsWindow;
    w.editOutputY->focusLostEvent = &focusOutEventYHandler;
    w.mouseClickSetEvent = &mouseClickSetHandler;
    w.mouseMoveSetEvent = &mouseMoveSetHandler;
    w.showWinEvent = &showWinHandler;
    w.hideWinEvent = &hideWinHandler;
    w.activateWinEvent = &activateWinHandler;
    w.deactivateWinEvent = &deactivateWinHandler;
    w.sliderCameraAudio->m_valueChangedEvent = &sliderCameraAudioHandler;
    w.sliderScreenAudio->m_valueChangedEvent = &sliderScreenAudioHandler;
    w.webviewPressedEvent = &webviewPressedHandler;
}

void SettingsCommander::CreateConnection() {
    SettingsWindow& w = *settingsWindow;
    using C = SettingsCommander;
    const auto activated = [this](QComboBox* combo, void (C::*slot)(int)) {
        connect(combo, &QComboBox::activated, this, slot);
    };
    const auto clicked = [this](QAbstractButton* button, void (C::*slot)(bool)) {
        connect(button, &QAbstractButton::clicked, this, slot);
    };
    const auto pressed = [this](CheckBox* box, void (C::*slot)()) {
        connect(box, &QAbstractButton::pressed, this, slot);
    };
    const auto finished = [this](QLineEdit* edit, void (C::*slot)(), Qt::ConnectionType type) {
        connect(edit, &QLineEdit::editingFinished, this, slot, type);
    };

    activated(w.comboVideoSource, &C::oncomboVideoSourceActivated);
    activated(w.comboAudioTargetBitrate, &C::oncomboAudioTargetBitrateActivated);
    activated(w.comboAudioChannels, &C::oncomboAudioChannelsActivated);
    activated(w.comboSamplingRate, &C::oncomboSamplingRateActivated);
    activated(w.comboAspectRatio, &C::oncomboAspectRatioActivated);

    clicked(w.btnChooseRecordingLocation, &C::onbtnChooseRecordingLocationClicked);
    clicked(w.btnVideoSettings, &C::onbtnVideoSettingsClicked);
    clicked(w.btnVideoCropping, &C::onbtnVideoCroppingClicked);
    clicked(w.btnVideoInputs, &C::onbtnVideoInputsClicked);
    clicked(w.btnSaveLogs, &C::onbtnSaveLogsClicked);
    clicked(w.btnLoadBackground, &C::onbtnLoadBackgroundClicked);
    clicked(w.btnRemoveBackground, &C::onbtnRemoveBackgroundClicked);
    clicked(w.btnClearCache, &C::onbtnClearCacheClicked);

    clicked(w.btnTabGeneral, &C::onbtnTabGeneralClicked);
    clicked(w.btnTabVideo, &C::onbtnTabVideoClicked);
    clicked(w.btnTabAudio, &C::onbtnTabAudioClicked);
    clicked(w.btnTabDesktop, &C::onbtnTabDesktopClicked);
    clicked(w.btnTabHotkeys, &C::onbtnTabHotkeysClicked);
    clicked(w.btnTab3DLive, &C::onbtnTab3DLiveClicked);

    pressed(w.checkGoLiveAutomatically, &C::oncheckGoLiveAutomaticallyPressed);
    pressed(w.checkOnDemand, &C::oncheckOnDemandPressed);
    pressed(w.checkAutoPilot, &C::oncheckAutoPilotPressed);
    pressed(w.checkChannelPage, &C::oncheckChannelPagePressed);
    pressed(w.checkIphoneStream, &C::oncheckIphoneStreamPressed);
    pressed(w.checkLockRatio, &C::oncheckLockRatioPressed);
    pressed(w.checkDeviceRate, &C::oncheckDeviceRatePressed);
    pressed(w.checkShowMouse, &C::oncheckShowMousePressed);
    pressed(w.checkShowPreview, &C::oncheckShowPreviewPressed);
    pressed(w.checkShowPreviewInWin, &C::oncheckShowPreviewInWinPressed);
    pressed(w.checkHighlightMouse, &C::oncheckHighlightMousePressed);
    pressed(w.checkUseHardwareAcceleration, &C::oncheckUseHardwareAccelerationPressed);
    pressed(w.checkSaveVideoToFile, &C::oncheckSaveVideoToFilePressed);
    pressed(w.checkLanguage, &C::oncheckLanguagePressed);
    pressed(w.checkQualitySuggestion, &C::oncheckQualitySuggestionPressed);
    pressed(w.checkMinimizeWindow, &C::oncheckMinimizeWindowPressed);
    pressed(w.checkCameraAudio, &C::oncheckCameraAudioPressed);
    pressed(w.checkScreenAudio, &C::oncheckScreenAudioPressed);
    pressed(w.checkAutoMix, &C::oncheckAutoMixPressed);
    pressed(w.checkAudioMaster, &C::oncheckAudioMasterPressed);

    clicked(w.btnClose, &C::onbtnCloseClicked);
    clicked(w.btnAbout, &C::onbtnAboutClicked);
    clicked(w.btnConfigure, &C::onbtnConfigureClicked);
    clicked(w.btnSave, &C::onbtnSaveClicked);
    clicked(w.btnCancel, &C::onbtnCancelClicked);
    clicked(w.btnCopySource, &C::onbtnCopySourceClicked);
    clicked(w.btnAudioMixerSpawner, &C::onbtnAudioMixerSpawnerClicked);

    connect(w.editOutputX, &QLineEdit::textEdited, this, &C::oneditOutputXEdited, Qt::DirectConnection);
    connect(w.editOutputY, &QLineEdit::textEdited, this, &C::oneditOutputYEdited, Qt::DirectConnection);
    finished(w.editVideoTargetFrameRate->lineEdit(), &C::oneditVideoTargetFrameRateEdited, Qt::DirectConnection);
    finished(w.editVideoTargetBitrate, &C::oneditVideoTargetBitrateEdited, Qt::AutoConnection);
    finished(w.editKeyframeInterval, &C::oneditKeyframeIntervalEdited, Qt::AutoConnection);

    finished(w.editHighlightMouse, &C::oneditHighlightMouseChanged, Qt::DirectConnection);
    finished(w.editUvCalibration, &C::oneditUvCalibrationChanged, Qt::DirectConnection);
    finished(w.editRestartStreamInterval, &C::oneditRestartStreamIntervalChanged, Qt::DirectConnection);
    finished(w.editBroadcastStart, &C::oneditBroadcastStartChanged, Qt::DirectConnection);
    finished(w.editBroadcastStop, &C::oneditBroadcastStopChanged, Qt::DirectConnection);
    finished(w.editZoomIn, &C::oneditZoomInChanged, Qt::DirectConnection);
    finished(w.editZoomOut, &C::oneditZoomOutChanged, Qt::DirectConnection);
    finished(w.editCamera, &C::oneditCameraChanged, Qt::DirectConnection);
    finished(w.edit3DMix, &C::onedit3DMixChanged, Qt::DirectConnection);
    finished(w.edit2DMix, &C::onedit2DMixChanged, Qt::DirectConnection);
    finished(w.editCapture, &C::oneditCaptureChanged, Qt::DirectConnection);
    finished(w.editMinimize, &C::oneditMinimizeChanged, Qt::DirectConnection);
    finished(w.editGreenBrackets, &C::oneditGreenBracketsChanged, Qt::DirectConnection);

    pressed(w.check3DLive, &C::oncheck3DLivePressed);
}

void SettingsCommander::LoadControls() {
    DebugLog("SettingsCommander:: LoadControls");
    UpdateVideoSourceCombo();
}

void SettingsCommander::UpdateVideoSourceCombo() {
    captureDevices.clear();
    if (RootServices* services = RootServices::of(this)) {
        if (std::shared_ptr<CaptureManager> manager = services->captureManager())
            manager->GetDeviceList(captureDevices);
    }
    std::stable_sort(captureDevices.begin(), captureDevices.end(),
                     [](const CaptureDeviceInfo& a, const CaptureDeviceInfo& b) {
                         if (a.certified != b.certified)
                             return a.certified;
                         return a.name < b.name;
                     });
    QComboBox* combo = settingsWindow->comboVideoSource;
    combo->clear();
    int selected = -1;
    for (size_t i = 0; i < captureDevices.size(); ++i) {
        combo->addItem(QString::fromStdString(captureDevices[i].name));
        if (selected < 0 && captureDevices[i].devicePath == selectedDevicePath)
            selected = static_cast<int>(i);
    }
    combo->addItem(translated(this, "No Camera"));
    noCameraIndex = static_cast<int>(captureDevices.size());
    if (captureDevices.empty() || selectedDevicePath == "none")
        selected = noCameraIndex;
    else if (selected < 0)
        selected = 0;
    combo->setCurrentIndex(selected);
    oncomboVideoSourceActivated(selected);
}

void SettingsCommander::ran(const char* slot, const char* text) {
    DebugLog(text);
    if (m_slotObserver)
        m_slotObserver(slot);
}

void SettingsCommander::tab(const char* slot, const char* text, int page) {
    ran(slot, text);
    settingsWindow->switchToPage(page);
}

void SettingsCommander::showMainWindowOnly() {
    ShowWindowsCmd show;
    show.windows = kMainWindow;
    sendToRoot(show);
}

void SettingsCommander::oncomboVideoSourceActivated(int index) {
    ran(__func__, "VIDEO SOURCE");
    if (index == noCameraIndex)
        selectedDevicePath = "none";
    else if (index >= 0 && index < static_cast<int>(captureDevices.size()))
        selectedDevicePath = captureDevices[index].devicePath;
}
void SettingsCommander::oncomboAudioTargetBitrateActivated(int) { ran(__func__, "AUDIO TARGET BITRATE"); }
void SettingsCommander::oncomboAudioChannelsActivated(int) { ran(__func__, "AUDIO CHANNELS"); }
void SettingsCommander::oncomboSamplingRateActivated(int) { ran(__func__, "SAMPLING RATE"); }
void SettingsCommander::oncomboAspectRatioActivated(int) { ran(__func__, "ASPECT RATIO"); }

void SettingsCommander::onbtnChooseRecordingLocationClicked(bool) { ran(__func__, "CHOOSE LOCATION"); }
void SettingsCommander::onbtnVideoSettingsClicked(bool) { ran(__func__, "VIDEO SETTINGS"); }
void SettingsCommander::onbtnVideoCroppingClicked(bool) { ran(__func__, "VIDEO CROPPING"); }
void SettingsCommander::onbtnVideoInputsClicked(bool) { ran(__func__, "VIDEO INPUTS"); }
void SettingsCommander::onbtnSaveLogsClicked(bool) { ran(__func__, "SAVE ALL LOGS"); }
void SettingsCommander::onbtnLoadBackgroundClicked(bool) { ran(__func__, "LOAD"); }
void SettingsCommander::onbtnRemoveBackgroundClicked(bool) { ran(__func__, "REMOVE"); }
void SettingsCommander::onbtnClearCacheClicked(bool) { ran(__func__, "CLEAR CACHE"); }

void SettingsCommander::onbtnTabGeneralClicked(bool) { tab(__func__, "TAB GENERAL", SettingsWindow::GeneralPage); }
void SettingsCommander::onbtnTabVideoClicked(bool) { tab(__func__, "TAB VIDEO", SettingsWindow::VideoPage); }
void SettingsCommander::onbtnTabAudioClicked(bool) { tab(__func__, "TAB AUDIO", SettingsWindow::AudioPage); }
void SettingsCommander::onbtnTabDesktopClicked(bool) { tab(__func__, "TAB DESKTOP", SettingsWindow::DesktopPage); }
void SettingsCommander::onbtnTabHotkeysClicked(bool) { tab(__func__, "TAB HOTKEYS", SettingsWindow::HotkeysPage); }
void SettingsCommander::onbtnTab3DLiveClicked(bool) { tab(__func__, "TAB 3DLIVE", SettingsWindow::Live3DPage); }

void SettingsCommander::oncheckGoLiveAutomaticallyPressed() { ran(__func__, "GO LIVE"); }
void SettingsCommander::oncheckOnDemandPressed() { ran(__func__, "ON DEMAND"); }
void SettingsCommander::oncheckAutoPilotPressed() { ran(__func__, "AUTO PILOT"); }
void SettingsCommander::oncheckChannelPagePressed() { ran(__func__, "CHANNEL PAGE"); }
void SettingsCommander::oncheckIphoneStreamPressed() { ran(__func__, "IPHONE STREAM"); }
void SettingsCommander::oncheckLockRatioPressed() { ran(__func__, "LOCK RATIO"); }
void SettingsCommander::oncheckDeviceRatePressed() { ran(__func__, "DEVICE RATE"); }
void SettingsCommander::oncheckShowMousePressed() { ran(__func__, "SHOW MOUSE"); }
void SettingsCommander::oncheckShowPreviewPressed() { ran(__func__, "SHOW PREVIEW"); }
void SettingsCommander::oncheckShowPreviewInWinPressed() { ran(__func__, "SHOW PREVIEW"); }
void SettingsCommander::oncheckHighlightMousePressed() { ran(__func__, "HIGHLIGHT MOUSE"); }
void SettingsCommander::oncheckUseHardwareAccelerationPressed() { ran(__func__, "USE HARDWARE"); }
void SettingsCommander::oncheckSaveVideoToFilePressed() { ran(__func__, "SAVE VIDEO"); }
void SettingsCommander::oncheckLanguagePressed() { ran(__func__, "Language check"); }
void SettingsCommander::oncheckQualitySuggestionPressed() { ran(__func__, "Quality Suggestion"); }
void SettingsCommander::oncheckMinimizeWindowPressed() { ran(__func__, "MINIMIZE WINDOW"); }
void SettingsCommander::oncheckCameraAudioPressed() { ran(__func__, "CAMERA AUDIO"); }
void SettingsCommander::oncheckScreenAudioPressed() { ran(__func__, "SCREEN AUDIO"); }
void SettingsCommander::oncheckAutoMixPressed() { ran(__func__, "MIX"); }
void SettingsCommander::oncheckAudioMasterPressed() { ran(__func__, "AudioMasterVolume"); }

void SettingsCommander::onbtnCloseClicked(bool) {
    ran(__func__, "CLOSE");
    showMainWindowOnly();
}
void SettingsCommander::onbtnAboutClicked(bool) { ran(__func__, "ABOUT"); }
void SettingsCommander::onbtnConfigureClicked(bool) { ran(__func__, "CONFIGURE"); }
void SettingsCommander::onbtnSaveClicked(bool) { ran(__func__, "SAVE"); }
void SettingsCommander::onbtnCancelClicked(bool) {
    ran(__func__, "CANCEL");
    showMainWindowOnly();
}
void SettingsCommander::onbtnCopySourceClicked(bool) { ran(__func__, "COPY SOURCE"); }
void SettingsCommander::onbtnAudioMixerSpawnerClicked(bool) { ran(__func__, "AUDIO MIXER"); }

void SettingsCommander::oneditOutputXEdited() { ran(__func__, "OUTPUT X edit"); }
void SettingsCommander::oneditOutputYEdited() { ran(__func__, "OUTPUT Y edit"); }
void SettingsCommander::oneditVideoTargetFrameRateEdited() { ran(__func__, "FRAME RATE"); }
void SettingsCommander::oneditVideoTargetBitrateEdited() { ran(__func__, "VIDEO TARGET BITRATE"); }
void SettingsCommander::oneditKeyframeIntervalEdited() { ran(__func__, "KEYFRAME INTERVAL"); }

void SettingsCommander::oneditHighlightMouseChanged() { ran(__func__, "HIGHLIGHT MOUSE"); }
void SettingsCommander::oneditUvCalibrationChanged() { ran(__func__, "UV CALIBRATION"); }
void SettingsCommander::oneditRestartStreamIntervalChanged() { ran(__func__, "SETTINGS: RESTRAT INTERVAL"); }
void SettingsCommander::oneditBroadcastStartChanged() { ran(__func__, "BROADCAST START"); }
void SettingsCommander::oneditBroadcastStopChanged() { ran(__func__, "BROADCAST STOP"); }
void SettingsCommander::oneditZoomInChanged() { ran(__func__, "ZOOM IN"); }
void SettingsCommander::oneditZoomOutChanged() { ran(__func__, "ZOOM OUT"); }
void SettingsCommander::oneditCameraChanged() { ran(__func__, "CAMERA"); }
void SettingsCommander::onedit3DMixChanged() { ran(__func__, "3D"); }
void SettingsCommander::onedit2DMixChanged() { ran(__func__, "2D"); }
void SettingsCommander::oneditCaptureChanged() { ran(__func__, "CAPTURE"); }
void SettingsCommander::oneditMinimizeChanged() { ran(__func__, "MINIMIZE"); }
void SettingsCommander::oneditGreenBracketsChanged() { ran(__func__, "GreenBrackets"); }

void SettingsCommander::oncheck3DLivePressed() { ran(__func__, "3D LIVE"); }

void SettingsCommander::oncheckAeroAlwaysPressed() { ran(__func__, "AERO ALWAYS"); }
void SettingsCommander::oncheckAeroNeverPressed() { ran(__func__, "AERO NEVER"); }
void SettingsCommander::oncheckAeroAskPressed() { ran(__func__, "AERO ASK"); }
void SettingsCommander::oncheckVBRPressed() { ran(__func__, "VBR"); }

void SettingsCommander::onfocusOutEventYOccured() {}
void SettingsCommander::onmouseClickSetEventOccured() {}
void SettingsCommander::onmouseMoveSetEventOccured() {}
void SettingsCommander::onshowWinEventOccured() {}
void SettingsCommander::onhideWinEventOccured() {}
void SettingsCommander::onactivateWinEventOccured() {}
void SettingsCommander::ondeactivateWinEventOccured() {}
void SettingsCommander::onsliderCameraAudioOccured() { ran(__func__, "CAMERA AUDIO"); }
void SettingsCommander::onsliderScreenAudioOccured() { ran(__func__, "SCREEN AUDIO"); }

void SettingsCommander::onwebviewPressedOccured() {
    const QByteArray link = settingsWindow->lastClickedLink.toUtf8();
    if (!m_openUrl(link))
        DebugLog("SettingsCommander: the link of the channel page was not opened");
}
