/*
 * Lets ten timer ticks pass after construction, then passes its step action to the commander on
 * each further tick until it is destroyed.
 */
#include "gui/adjust/CropBtnTimer.h"

#include "gui/adjust/CroppingBoxCommander.h"

#include <QTimerEvent>

CropBtnTimer::CropBtnTimer(CroppingBoxCommander* commander, int stepAction)
    : stepAction(stepAction), commander(commander) {
    timerId = startTimer(50);
}

CropBtnTimer::~CropBtnTimer() {
    if (timerId)
        killTimer(timerId);
}

void CropBtnTimer::tick() {
    // Counts 0 to 9 are swallowed; the eleventh tick steps.
    if (tickCount <= 9) {
        ++tickCount;
        return;
    }
    commander->btnCroppingPressed(stepAction);
}

void CropBtnTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId)
        tick();
}
