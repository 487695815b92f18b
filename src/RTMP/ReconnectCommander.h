#pragma once

#include "Control/CommandTarget.h"

#include <atomic>

// Starts a broadcast again after the root stopped it on an error. The root posts ReconnectCmd when
// a restart applies; each one counts an attempt against "reconnect_count" (read at every
// StartBroadcastCmd). Within the limit a countdown runs and at its end the root is asked to start
// again, as the go-live button does; past it the commander gives up: it asks the root to stop and
// tells the user. ResetReconnectCmd, posted when a start succeeds, clears the count.
//
// Threads: not threaded; commands and the idle Tick reach it on the GUI thread.
class ReconnectCommander : public CommandTarget {
public:
    static constexpr int kDefaultCountdownMs = 10000;

    ReconnectCommander(CommandTarget* parent, const char* name);
    ~ReconnectCommander() override;

    void execCommand(Command* command) override;
    // Runs the countdown: the start is requested on the first tick after it has run out.
    bool Tick() override;

    void onReconnectCmd(Command* command);
    void onResetReconnectCmd(Command* command);

    int attempts() const { return m_attempts; }
    bool isCountingDown() const { return m_restartDue > 0; }
    // Tests shorten the countdown; the program keeps the default.
    void setCountdownMs(int countdownMs) { m_countdownMs = countdownMs; }

private:
    void readAttemptLimit();

    int m_attempts = 0;
    int m_reconnectMax = 0;
    int m_countdownMs = kDefaultCountdownMs;
    // Program time at which the restart is asked for; 0 while no countdown runs.
    double m_restartDue = 0;
};
