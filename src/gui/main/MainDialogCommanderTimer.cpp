/*
 * Ties a toolkit timer to this object's lifetime; the callback holds the raw owner pointer, so the
 * owner must outlive this object.
 */
#include "gui/main/MainDialogCommanderTimer.h"

#include "gui/main/MainDialogCommander.h"
#include "gui/widgets/ToolkitTimers.h"

MainDialogCommanderTimer::MainDialogCommanderTimer(MainDialogCommander* owner, int intervalMs)
    : owner(owner), timerId(ToolkitTimers::current().start(intervalMs, [owner] { owner->OnTimerEvent(); })) {}

MainDialogCommanderTimer::~MainDialogCommanderTimer() {
    ToolkitTimers::current().stop(timerId);
}
