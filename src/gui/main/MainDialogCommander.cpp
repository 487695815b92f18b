#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainDialogCommanderTimer.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/WaitingWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/GuiThread.h"
#include "Control/Packet.h"
#include "platform/desktop/GlobalKeyGrabber.h"

#include <algorithm>
#include <array>

namespace {

using M = MainDialogCommander;

int profileSlot(int profileId) {
    return std::clamp(profileId, 0, MainDialogCommander::kProfileSlots - 1);
}

} // namespace

const MainDialogCommander::Route MainDialogCommander::kRoutes[] = {
    {1, true, &M::onQuitCmd},
    {2, true, &M::onWindowWork},
    {9, true, &M::onWindowWork},
    {10, true, &M::onStopBroadcastBreakSourceCmd},
    {28, false, &M::onShowProgressCmd},
    {29, false, &M::onWindowWork},
    {30, false, &M::onSetProgressMaxCmd},
    {31, false, &M::onWindowWork},
    {32, false, &M::onWindowWork},
    {33, true, &M::onWindowWork},
    {36, false, &M::onWindowWork},
    {42, true, &M::onWindowWork},
    {48, true, &M::onWindowWork},
    {49, true, &M::onGetHotKeysControllerCmd},
    {50, true, &M::onGetGameModeCmd},
    {51, true, &M::onGetCameraModeCmd},
    {87, true, &M::onWindowWork},
    {93, true, &M::onWindowWork},
    {96, true, &M::onWindowWork},
    {97, true, &M::onWindowWork},
    {102, true, &M::onWindowWork},
    {103, false, &M::onNotifyAudioVideoMuxerQueueSizeCmd},
    {104, false, &M::onNotifyAudioVideoMuxerInternalQueueSizeCmd},
    {105, false, &M::onNotifyVideoEncoderQueueSizeCmd},
    {106, false, &M::onNotifyAudioEncoderQueueSizeCmd},
    {107, false, &M::onNotifyProcessorQueueSizeCmd},
    {108, false, &M::onNotifyCameraDropFramesCmd},
    {110, false, &M::onNotifyEffectFrameDropCmd},
    {111, false, &M::onNotifyEffectQueueSizeCmd},
    {112, false, &M::onNotifyMuxerInternetDropCmd},
    {141, false, &M::onGetMainWindowCmd},
    {167, true, &M::onDisplayDebugStatsCmd},
    {169, false, &M::onWindowWork},
    {170, false, &M::onNotifyAudioGrabberQueueSizeCmd},
    {172, true, &M::onWindowWork},
    {174, false, &M::onNotifyVideoBitrateCmd},
    {175, false, &M::onNotifyAudioBitrateCmd},
    {189, true, &M::onWindowWork},
    {198, false, &M::onNotifyMemoryInfoCmd},
};

const MainDialogCommander::Route* MainDialogCommander::routeOf(int id) {
    // Every dispatch looks its id up here, on any thread: one table read, no search.
    static const auto byId = [] {
        std::array<const Route*, 200> table{};
        for (const Route& route : kRoutes)
            table[size_t(route.id)] = &route;
        return table;
    }();
    return id >= 0 && size_t(id) < byId.size() ? byId[size_t(id)] : nullptr;
}

MainDialogCommander::MainDialogCommander(CommandTarget* parent, const char* name)
    : QObject(nullptr), CommandTarget(parent, name), m_waitingWindow(std::make_unique<WaitingWindow>()) {
    m_commander_id = kCommanderId;
    m_waitingWindow->show();
    ResetStats();
}

MainDialogCommander::~MainDialogCommander() {
    m_blinkTimer.reset();
    m_debugStatsWindow.reset();
    m_waitingWindow.reset();
    m_mainWindow.reset();
    m_hotKeyController.reset();
    m_messageWindow.reset();
}

void MainDialogCommander::initialize() {
    assertOnGuiThread("MainDialogCommander::initialize");
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
        m_debugStatsWindow = std::make_unique<DebugStatsWindow>(480, 100);
        m_hotKeyController = std::make_unique<HotKeyControllerMac>();
    }
    CommandTarget::initialize();
}

void MainDialogCommander::execCommand(Command* command) {
    const Route* route = routeOf(command->type());
    if (!route)
        return;
    if (!route->logged) {
        (this->*route->handler)(command);
        return;
    }
    logHandlerEnter(command);
    (this->*route->handler)(command);
    logHandlerLeave(command);
}

void MainDialogCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}

void MainDialogCommander::onQuitCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onQuitCmd");
    if (m_mainWindow)
        m_mainWindow->close();
    if (m_debugStatsWindow)
        m_debugStatsWindow->close();
    m_waitingWindow->close();
}

void MainDialogCommander::onStopBroadcastBreakSourceCmd(Command*) {
    m_backgroundProgressBase = double(totalQueueSize());
}

void MainDialogCommander::onShowProgressCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onShowProgressCmd");
    auto* progress = static_cast<ShowProgressCmd*>(command);
    m_waitingWindow->progressBar->value = std::clamp(progress->percent, 0, 100);
    m_waitingWindow->progressBar->update();
    m_waitingWindow->statusLabel->setText(progress->text);
}

void MainDialogCommander::onSetProgressMaxCmd(Command* command) {
    m_progressMax = std::max(1, static_cast<SetProgressMaxCmd*>(command)->steps);
    m_progressStep = 0;
}

void MainDialogCommander::onGetHotKeysControllerCmd(Command* command) {
    static_cast<GetHotKeysControllerCmd*>(command)->controller = m_hotKeyController.get();
}

void MainDialogCommander::onGetGameModeCmd(Command* command) {
    static_cast<GetGameModeCmd*>(command)->answer = m_mainWindow && m_mainWindow->btnGame->isChecked();
}

void MainDialogCommander::onGetCameraModeCmd(Command* command) {
    bool camera = false;
    if (m_mainWindow) {
        const int row = m_mainWindow->comboVideoSource->currentRow();
        camera = row >= 0 && row != noCameraRow && m_mainWindow->btnCamera->isEnabled();
    }
    static_cast<GetCameraModeCmd*>(command)->answer = camera;
}

void MainDialogCommander::onGetMainWindowCmd(Command* command) {
    static_cast<GetMainWindowCmd*>(command)->mainWindow = m_mainWindow.get();
}

void MainDialogCommander::onDisplayDebugStatsCmd(Command* command) {
    assertOnGuiThread("MainDialogCommander::onDisplayDebugStatsCmd");
    if (!m_debugStatsWindow)
        return;
    if (static_cast<DisplayDebugStatsCmd*>(command)->show)
        m_debugStatsWindow->show();
    else
        m_debugStatsWindow->hide();
}

const MainDialogCommander::QueueSizes& MainDialogCommander::muxerQueueSizes(int profileId) const {
    return m_muxerQueues[size_t(profileSlot(profileId))];
}

const MainDialogCommander::QueueSizes& MainDialogCommander::muxerInternalQueueSizes(int profileId) const {
    return m_muxerInternalQueues[size_t(profileSlot(profileId))];
}

int MainDialogCommander::totalQueueSize() const {
    int total = m_videoEncoderQueue + m_audioEncoderQueue + m_processorQueue + m_cameraQueue + m_effectQueue +
                m_audioGrabberQueue;
    for (const QueueSizes& sizes : m_muxerQueues)
        total += sizes.video + sizes.audio;
    return total;
}

void MainDialogCommander::onNotifyAudioVideoMuxerQueueSizeCmd(Command* command) {
    auto* notice = static_cast<NotifyAudioVideoMuxerQueueSizeCmd*>(command);
    QueueSizes& sizes = m_muxerQueues[size_t(profileSlot(notice->profileIndex))];
    sizes.video = notice->videoQueueSize;
    sizes.audio = notice->audioQueueSize;
}

void MainDialogCommander::onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command) {
    auto* notice = static_cast<NotifyAudioVideoMuxerInternalQueueSizeCmd*>(command);
    QueueSizes& sizes = m_muxerInternalQueues[size_t(profileSlot(notice->profileId))];
    sizes.video = notice->firstQueueSize;
    sizes.audio = notice->secondQueueSize;
}

void MainDialogCommander::onNotifyVideoEncoderQueueSizeCmd(Command* command) {
    m_videoEncoderQueue = static_cast<NotifyVideoEncoderQueueSizeCmd*>(command)->queueSize;
}

void MainDialogCommander::onNotifyAudioEncoderQueueSizeCmd(Command* command) {
    m_audioEncoderQueue = static_cast<NotifyAudioEncoderQueueSizeCmd*>(command)->queueSize;
}

void MainDialogCommander::onNotifyProcessorQueueSizeCmd(Command* command) {
    m_processorQueue = static_cast<NotifyProcessorQueueSizeCmd*>(command)->queueSize;
}

void MainDialogCommander::onNotifyCameraDropFramesCmd(Command* command) {
    auto* notice = static_cast<NotifyCameraDropFramesCmd*>(command);
    m_cameraMissingFrames = notice->missing_frames;
    m_cameraDroppedFrames = notice->dropped_frames;
    m_cameraQueue = notice->queue_size;
}

void MainDialogCommander::onNotifyEffectFrameDropCmd(Command* command) {
    m_effectDroppedFrames = static_cast<NotifyEffectFrameDropCmd*>(command)->droppedFrames;
}

void MainDialogCommander::onNotifyEffectQueueSizeCmd(Command* command) {
    m_effectQueue = static_cast<NotifyEffectQueueSizeCmd*>(command)->queuedFrames;
}

void MainDialogCommander::onNotifyMuxerInternetDropCmd(Command* command) {
    auto* notice = static_cast<NotifyMuxerInternetDropCmd*>(command);
    m_internetDroppedVideo = notice->droppedVideoFrames;
    m_internetDroppedAudio = notice->droppedAudioFrames;
}

void MainDialogCommander::onNotifyAudioGrabberQueueSizeCmd(Command* command) {
    m_audioGrabberQueue = static_cast<NotifyAudioGrabberQueueSizeCmd*>(command)->queueSize;
}

void MainDialogCommander::onNotifyVideoBitrateCmd(Command* command) {
    m_videoKbps = static_cast<NotifyVideoBitrateCmd*>(command)->kbps;
}

void MainDialogCommander::onNotifyAudioBitrateCmd(Command* command) {
    m_audioKbps = static_cast<NotifyAudioBitrateCmd*>(command)->kbps;
}

void MainDialogCommander::onNotifyMemoryInfoCmd(Command* command) {
    m_packetMemoryKb = static_cast<NotifyMemoryInfoCmd*>(command)->packetMemoryKb;
}
