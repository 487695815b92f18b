#pragma once

#include "Control/CommandTarget.h"

#include <memory>

class Updater;
class UpdateTimer;

// Decides when the program asks the update host for a newer version: the first StartUpdateCmd of
// the run starts a schedule that checks at its first tick (5 s) and then every 720th (an hour),
// never while a broadcast is live (a check that falls then is skipped, not made up). Later
// StartUpdateCmds change nothing. It owns the run's one Updater.
//
// Not threaded; built, used and destroyed on the GUI thread.
class UpdateCommander : public CommandTarget {
public:
    static constexpr int kTickMs = 5000;
    static constexpr unsigned kTicksPerCheck = 720;

    UpdateCommander(CommandTarget* parent, const char* name);
    ~UpdateCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // The tick and the period of the schedule, before the first StartUpdateCmd (tests).
    void setSchedule(int tickMs, unsigned ticksPerCheck) {
        m_tickMs = tickMs;
        m_ticksPerCheck = ticksPerCheck;
    }
    Updater* updater() const { return m_updater.get(); }
    UpdateTimer* timer() const { return m_timer.get(); }
    bool isBroadcasting() const { return m_broadcasting; }
    // The checks started so far (skipped ones not counted).
    int checksStarted() const { return m_checksStarted; }

    void onCheckUpdateCmd(Command* command);

private:
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onStartUpdateCmd();

    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<UpdateTimer> m_timer;
    bool m_broadcasting = false;
    int m_tickMs = kTickMs;
    unsigned m_ticksPerCheck = kTicksPerCheck;
    int m_checksStarted = 0;
};
