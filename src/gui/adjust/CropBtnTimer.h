#pragma once

#include <QObject>

class CroppingBoxCommander;

// Repeats a held step button of the cropping dialog: a 50 ms timer whose first ten ticks only
// count, so a held button starts stepping after about 550 ms and then steps 20 times a second.
// Owned by the commander; killing it stops the repeat. GUI thread only.
class CropBtnTimer : public QObject {
    Q_OBJECT
public:
    CropBtnTimer(CroppingBoxCommander* commander, int stepAction);
    ~CropBtnTimer() override;

    // One tick of the timer.
    void tick();
    int ticks() const { return tickCount; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int timerId = 0;
    int stepAction;
    int tickCount = 0;
    CroppingBoxCommander* commander;
};
