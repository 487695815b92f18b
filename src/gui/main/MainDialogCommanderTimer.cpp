#include "gui/main/MainDialogCommanderTimer.h"

#include "gui/main/MainDialogCommander.h"

#include <QTimerEvent>

MainDialogCommanderTimer::MainDialogCommanderTimer(MainDialogCommander* owner, int intervalMs)
    : owner(owner), timerId(startTimer(intervalMs)) {}

MainDialogCommanderTimer::~MainDialogCommanderTimer() {
    if (timerId)
        killTimer(timerId);
}

void MainDialogCommanderTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId)
        owner->onBlinkTimer();
}
