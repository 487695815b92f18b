// The pipeline's figures: the display notices store into the statistics and refresh the totals,
// the drain progress and the debug statistics window (the notices that only store reach the
// statistics straight from execCommand).

#include "gui/main/MainDialogCommander.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"

#include <iterator>

namespace {

using Figure = BroadcastStatistics::Figure;

// Where each figure goes in the debug statistics window's label table: a value label, or the
// caption that carries its figure.
struct FigureLabel {
    Figure figure;
    size_t row;
};
constexpr FigureLabel kFigureLabels[] = {
    {BroadcastStatistics::FpsText, 5},
    {BroadcastStatistics::BandwidthText, 6},
    {BroadcastStatistics::CameraDropsText, 7},
    {BroadcastStatistics::CameraDropLimitText, 8},
    {BroadcastStatistics::CameraQueueText, 9},
    {BroadcastStatistics::SourceDropsCaption, 10},
    {BroadcastStatistics::VideoEncoderQueueText, 16},
    {BroadcastStatistics::AudioEncoderQueueText, 17},
    {BroadcastStatistics::SyncVideoQueueText, 18},
    {BroadcastStatistics::SyncAudioQueueText, 19},
    {BroadcastStatistics::AudioGrabberQueueText, 20},
    {BroadcastStatistics::TotalQueueCaption, 21},
    {BroadcastStatistics::OutputTimeText, 27},
    {BroadcastStatistics::OutputFpsText, 28},
    {BroadcastStatistics::OutputFramesText, 29},
    {BroadcastStatistics::OutputSizeText, 30},
    {BroadcastStatistics::ProcessorQueueText, 31},
    {BroadcastStatistics::EffectAsyncText, 37},
    {BroadcastStatistics::EffectCameraQueueText, 38},
    {BroadcastStatistics::EffectDesktopQueueText, 39},
    {BroadcastStatistics::EffectCameraDropsText, 40},
    {BroadcastStatistics::EffectDesktopDropsText, 41},
    {BroadcastStatistics::VideoBitrateText, 44},
    {BroadcastStatistics::AudioBitrateText, 45},
    {BroadcastStatistics::NetworkVideoDropsText, 49},
    {BroadcastStatistics::NetworkAudioDropsText, 50},
    {BroadcastStatistics::NetworkDropTimeText, 51},
    {BroadcastStatistics::PacketMemoryCaption, 52},
    {BroadcastStatistics::MemoryUsageCaption, 53},
};
static_assert(std::size(kFigureLabels) == BroadcastStatistics::kFigureCount);

} // namespace

void MainDialogCommander::ResetStats() {
    m_statistics.reset();
}

void MainDialogCommander::UpdateDebugStatsWindow() {
    if (!m_statistics.refresh())
        return;
    NotifyTotalQueueSizeCmd total;
    total.totalQueueSize = m_statistics.totalQueueSize();
    runAtTop(total);
    if (double percent = 0;
        m_statistics.drainPercent(m_backgroundProgressBase.load(std::memory_order_relaxed), percent)) {
        ShowBackGroundProgressCmd progress;
        progress.percent = percent;
        runAtTop(progress);
    }
    if (!m_debugStatsWindow || !m_debugStatsWindow->isVisible())
        return;
    BroadcastStatistics::FigureText text;
    for (const FigureLabel& entry : kFigureLabels)
        m_debugStatsWindow->showText(entry.row, m_statistics.writeText(entry.figure, text));
}

void MainDialogCommander::onWriteStatsToLogCmd(Command*) {
    m_statistics.writeToLog();
}

// The display notices, on the GUI thread.
void MainDialogCommander::onNotifyAudioVideoMuxerInternalQueueSizeCmd(Command* command) {
    m_statistics.store(*static_cast<NotifyAudioVideoMuxerInternalQueueSizeCmd*>(command));
    UpdateDebugStatsWindow();
}

void MainDialogCommander::onNotifyEffectFrameDropCmd(Command* command) {
    m_statistics.store(*static_cast<NotifyEffectFrameDropCmd*>(command));
    UpdateDebugStatsWindow();
}

void MainDialogCommander::onNotifyEffectQueueSizeCmd(Command* command) {
    m_statistics.store(*static_cast<NotifyEffectQueueSizeCmd*>(command));
    UpdateDebugStatsWindow();
}

void MainDialogCommander::onControlBarSetInfoCmd(Command* command) {
    m_statistics.store(*static_cast<ControlBarSetInfoCmd*>(command));
    UpdateDebugStatsWindow();
}

void MainDialogCommander::onOutPutInfoCmd(Command* command) {
    m_statistics.store(*static_cast<OutPutInfoCmd*>(command));
    UpdateDebugStatsWindow();
}
