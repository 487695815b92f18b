// The start and stop sequence of a broadcast, run by the root on the GUI thread.

#include "application/GlobalCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "application/BroadcastErrorInfo.h"
#include "application/BroadcastSettingsQueries.h"
#include "application/BroadcastState.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/main/GuiWindowMask.h"
#include "settings/GlobalSettings.h"

namespace {

// Builds the packet that starts or stops the broadcast, stamped with the current system time.
// Start passes the current settings level as profileId, Stop passes Packet::kNoProfile.
CommandPacket* makeBroadcastPacket(int32_t code, int32_t profileId) {
    auto* packet = new CommandPacket(code);
    packet->time = GetSystemTimeMillisec();
    packet->profileId = profileId;
    packet->unscaled = true;
    return packet;
}

} // namespace

// Caches the answer in m_gameMode. The handlers here branch on that copy, so it is renewed as a
// start or a stop begins.
void GlobalCommander::refreshGameMode() {
    GetGameModeCmd mode;
    execCommand(&mode);
    m_gameMode = mode.answer;
}

// Puts the state back to idle when a start ends before its packet is sent; otherwise the next
// start request would be ignored. A stop asked for meanwhile is dropped too, since no end of start
// will come to carry it out.
void GlobalCommander::abandonStart() {
    m_broadcastState = BROADCAST_IDLE;
    m_stopAfterStart = false;
}

// Maps the effect_mode setting to the number that BroadcastingModeCmd carries: 2 gives 1, 3 gives
// 2, 4 gives 4, and other values give 0. Game mode or a disabled camera gives 0 whatever the
// setting says.
int GlobalCommander::broadcastingMode() {
    if (m_gameMode || !m_cameraEnabled)
        return 0;
    switch (m_settings.GetGlobal()->GetItemValue("effect_mode").ToInt(0)) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    default:
        return 0;
    }
}

// Works out the length of the start's progress bar. With preview-only off, savetofile on and prodE
// empty, the count is 2 + 1 = 3, plus 10 fixed steps = 13. On a multi-quality level with three
// profiles only the 3 is multiplied, giving 3 * 3 + 10 = 19.
int GlobalCommander::progressStepCount() {
    const settings::SettingsHandler<settings::GlobalSettings> global = m_settings.GetGlobal();
    int steps = global->GetItemValue("rtmp_preview_only").ToBool(false) ? 1 : 2;
    if (global->GetItemValue<bool>("savetofile", true))
        ++steps;
    if (!global->GetItemValue("prodE").text().empty())
        ++steps;
    const int level = m_settings.GetCurrentSettingsLevel();
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        steps *= int(m_settings.GetMultiQualityProfiles(level).size());
    return steps + 10;
}

// Begins a start from idle, or from the pending state that reconnect() leaves behind; a request in
// another state is ignored. The state turns to starting before the boxes below can appear, so a
// second request is ignored and a stop request is only noted in m_stopAfterStart.
void GlobalCommander::onStartBroadcastRequestCmd(Command*) {
    if (m_broadcastState != BROADCAST_IDLE && m_broadcastState != BROADCAST_RECONNECT_PENDING)
        return;
    m_broadcastState = BROADCAST_STARTING;
    m_firstErrorCode = 0;
    m_stopAfterStart = false;
    refreshGameMode();

    if (m_gameMode) {
        GameReadyCmd ready;
        execCommand(&ready);
        if (ready.answer != 1) {
            abandonStart();
            QString text;
            if (ready.answer == 0) {
                // The go-live hot key when one is set, otherwise the button's own name.
                const HotKeyData goLive(m_settings.GetGlobal()->Shortcuts().front());
                text = tr("To begin game casting, please open a DirectX||or OpenGL game and press ") +
                       (goLive.getKeyCode() == -1 ? tr("\"GO LIVE\"") : goLive.getVisStr());
            } else if (ready.answer == -1) {
                text = tr("Game mode can not start because||DirectX testing returned an error");
            }
            auto box = std::make_unique<MessageBoxCmd>(QString(), text, MessageBoxCmd::Ok, false, 0);
            box->simple = true;
            execCommandInQtThread(std::move(box));
            return;
        }
    }

    if (!m_settings.GetGlobal()->GetItemValue<bool>("NoAudioWarning", false)) {
        GetAllAudioDeviceCountCmd count;
        execCommand(&count);
        if (count.count == 0) {
            DebugLog("GlobalCommander:: there is no any audio devices");
            MessageBoxCmd question(QString(),
                                   tr("It appears that you don't have any||audio source selected.||Is this "
                                      "intentional?"),
                                   MessageBoxCmd::YesNo, false, 0);
            // Run in place because the answer decides whether the start goes on; anything but No
            // continues it.
            execCommand(&question);
            if (question.answer == int(MessageBoxAnswer::No)) {
                abandonStart();
                return;
            }
        }
    }

    SetProgressMaxCmd progressMax;
    progressMax.steps = progressStepCount();
    execCommand(&progressMax);
    ShowProgressCmd progress;
    progress.text = tr("Starting.....");
    execCommand(&progress);
    ShowWaitingWindow();
    CheckCameraEnable();

    ShowStartingProgressCmd audioStep;
    audioStep.text = tr("Get Audio Device List");
    execCommand(&audioStep);
    CheckAudioRecordEnable();

    DebugLog("Send StartBroadcastCmd command");
    StartBroadcastCmd start;
    execCommand(&start);
    if (m_gameMode) {
        GameTimerEventCmd timer;
        timer.event = 0;
        execCommand(&timer);
    }
    DebugLog("Send BroadcastingModeCmd command ");
    BroadcastingModeCmd mode;
    mode.BroadcastingMode = broadcastingMode();
    execCommand(&mode);

    // Has its counterpart in MultiQualityRestoreAfterStop, called once the stop has finished. The
    // packet's settings level is read after this call.
    MultiQualityPrepareForStart(&m_settings);
    CommandPacket* packet = makeBroadcastPacket(CommandPacket::Start, m_settings.GetCurrentSettingsLevel());
    ShowStartingProgressCmd graphStep;
    graphStep.text = tr("Starting Pin Graph");
    execCommand(&graphStep);
    SendPacket(packet, 0);
}

void GlobalCommander::onStartBroadcastFinishedCmd(Command*) {
    if (m_broadcastState != BROADCAST_STARTING)
        return;
    // Set before the check below: the stop handler would only note a request that finds the state
    // still starting, and nothing would then carry it out.
    m_broadcastState = BROADCAST_BROADCASTING;
    // An error during the start was only recorded, because onBroadcastErrorNotifyCmd requests a
    // stop in the broadcasting state only; the stop for it is made here.
    if (m_firstErrorCode != 0 || m_stopAfterStart) {
        if (m_stopAfterStart)
            DebugLog("GlobalCommander:: carrying out the stop asked for while starting");
        m_stopAfterStart = false;
        StopBroadcastRequestCmd stop;
        execCommand(&stop);
        return;
    }
    ShowBroadcastingUiCmd ui;
    execCommand(&ui);
    m_autoRestartInProgress = false;

    DebugLog("Send BroadcastingModeCmd command ");
    BroadcastingModeCmd mode;
    mode.BroadcastingMode = broadcastingMode();
    execCommand(&mode);
    DebugLog("Send ResetReconnectCmd command");
    execCommandInQtThread(std::make_unique<ResetReconnectCmd>());
}

// Acts by state: a pending reconnect is cancelled without a stop packet, a running start only
// notes the request, a running broadcast is stopped, and idle or stopping ignores it.
void GlobalCommander::onStopBroadcastRequestCmd(Command* command) {
    if (m_broadcastState == BROADCAST_RECONNECT_PENDING) {
        // onStopBroadcastFinishedCmd does nothing unless the state is stopping, so it is set
        // before that command is posted.
        m_broadcastState = BROADCAST_STOPPING;
        m_autoRestartInProgress = false;
        execCommandInQtThread(std::make_unique<StopBroadcastFinishedCmd>());
        return;
    }
    refreshGameMode();
    if (m_broadcastState == BROADCAST_STARTING) {
        // Dropping it would leave a broadcast running that the user asked to end.
        DebugLog("GlobalCommander:: stop requested while starting, kept for the end of the start");
        m_stopAfterStart = true;
        return;
    }
    if (m_broadcastState != BROADCAST_BROADCASTING)
        return;
    m_broadcastState = BROADCAST_STOPPING;

    // Read once, so that both tests below judge the same code. ERROR_SERVER_CONNECTION never
    // clears the flag, so a restart in progress survives a lost connection; another code that
    // begins no restart, or 0 for a plain stop, clears it. ShowWaitingWindow depends on the
    // result.
    const int firstError = m_firstErrorCode;
    if (beginsAutomaticRestart(firstError))
        m_autoRestartInProgress = true;
    else if (firstError != ERROR_SERVER_CONNECTION)
        m_autoRestartInProgress = false;

    SetProgressMaxCmd progressMax;
    progressMax.steps = 12;
    execCommand(&progressMax);
    ShowProgressCmd progress;
    progress.text = tr("Stopping.....");
    execCommand(&progress);
    ShowWaitingWindow();
    // The broadcast output takes the request before the stop packet: a writer that waits on a
    // frozen server gives up at once instead of holding the packet up (the tree gets the request
    // again after this handler).
    if (m_muxBroadcastCommander)
        m_muxBroadcastCommander->execCommand(command);
    SendPacket(makeBroadcastPacket(CommandPacket::Stop, Packet::kNoProfile), 0);
}

void GlobalCommander::onStopBroadcastFinishedCmd(Command*) {
    if (m_broadcastState != BROADCAST_STOPPING)
        return;
    MultiQualityRestoreAfterStop(&m_settings);
    ShowBackGroundProgressCmd background;
    background.percent = -1.0;
    execCommand(&background);
    // Idle must be set before reactToFirstError, which may move the state on to reconnect pending;
    // setting it later would lose that.
    m_broadcastState = BROADCAST_IDLE;

    StopBroadcastCmd stop;
    execCommand(&stop);
    if (m_gameMode) {
        GameTimerEventCmd timer;
        timer.event = 1;
        execCommand(&timer);
        GameServiceMessageFinishCmd finish;
        execCommand(&finish);
        GameDisableRecordStatusCmd disableRecord;
        execCommand(&disableRecord);
    }
    if (m_firstErrorCode != 0)
        reactToFirstError();

    DebugLog("GlobalCommander: FreeUnusedMemory");
    m_memoryAllocator.FreeUnusedMemory();
    if (!m_autoRestartInProgress) {
        auto back = std::make_unique<ShowMainDialogOnStop>();
        back->errorCode = m_firstErrorCode;
        execCommandInQtThread(std::move(back));
    }
    // Cleared last, since reactToFirstError and the dialog command above both read the code.
    m_firstErrorCode = 0;
}

// Shows nothing in game mode. Otherwise it posts a window mask: the waiting window alone, or,
// during an automatic restart, also the control bar and corner windows, plus the preview when both
// preview settings are on.
void GlobalCommander::ShowWaitingWindow() {
    if (m_gameMode)
        return;
    auto show = std::make_unique<ShowWindowsCmd>();
    if (!m_autoRestartInProgress) {
        show->windows = WAITING_WINDOW;
    } else {
        show->windows = WAITING_WINDOW | CONTROL_BAR_WINDOW | CORNER_WINDOWS;
        const settings::SettingsHandler<settings::GlobalSettings> global = m_settings.GetGlobal();
        if (global->GetItemValue("display_prewiev_result").ToBool(false) &&
            global->GetItemValue("display_prewiev_in_win_result").ToBool(false))
            show->windows |= PREVIEW_WINDOW;
    }
    execCommandInQtThread(std::move(show));
}
