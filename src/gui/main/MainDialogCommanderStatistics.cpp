// The pipeline's figures: the display notices store into the statistics and refresh the totals,
// the drain progress and the debug statistics window (the notices that only store reach the
// statistics straight from execCommand).

#include "gui/main/MainDialogCommander.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/main/DebugStatsWindow.h"

#include "Control/CommandCatalogue.h"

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
    m_debugStatsWindow->showFigures(m_statistics);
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
