#pragma once

#include <QObject>

class MainDialogCommander;

// The tray icon's blink while a broadcast runs: a Qt timer that calls its owner back. The
// destructor stops it. GUI thread only.
class MainDialogCommanderTimer : public QObject {
    Q_OBJECT

public:
    MainDialogCommanderTimer(MainDialogCommander* owner, int intervalMs);
    ~MainDialogCommanderTimer() override;

    MainDialogCommander* owner;
    int timerId;

protected:
    void timerEvent(QTimerEvent* event) override;
};
