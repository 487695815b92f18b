#pragma once

class MainDialogCommander;

// The tray icon's blink while a broadcast runs: a toolkit timer that calls its owner's
// OnTimerEvent. The destructor stops it. GUI thread only.
class MainDialogCommanderTimer {
public:
    MainDialogCommanderTimer(MainDialogCommander* owner, int intervalMs);
    ~MainDialogCommanderTimer();
    MainDialogCommanderTimer(const MainDialogCommanderTimer&) = delete;
    MainDialogCommanderTimer& operator=(const MainDialogCommanderTimer&) = delete;

    MainDialogCommander* owner;
    int timerId;
};
