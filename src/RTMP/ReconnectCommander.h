#pragma once

#include "Control/CommandTarget.h"

#include <memory>
#include <mutex>

class ReconnectTimer;

// Starts a broadcast again after the root stopped it on an error. The root posts ReconnectCmd when
// a restart applies; each one counts an attempt against "reconnect_count" (read at every
// StartBroadcastCmd). Within the limit a ten-second countdown runs in the waiting window and at
// its end the root is asked to start again, as the go-live button does; past it the commander gives
// up: it asks the root to stop and tells the user. ResetReconnectCmd, posted when a start succeeds,
// clears the count; a start or a stop during the countdown cancels it.
//
// Threads: commands and the countdown's timer events reach it on the GUI thread; the count is
// also read from the monitor's thread (GetReconnectCountCmd), hence under m_mutex.
class ReconnectCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 49;
    static constexpr int kTickIntervalMs = 1000;

    ReconnectCommander(CommandTarget* parent, const char* name);
    ~ReconnectCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // One countdown tick t (0..9): the time left, at 10 x t percent.
    void SetProgress(int tick);
    // The countdown ran out: the restart is asked for.
    void Reconnect();

    int attempts() const;
    bool isCountingDown() const;
    // The countdown's tick interval; 0 or less: the ticks come only from tickCountdown (tests).
    void setTickIntervalMs(int ms) { m_tickIntervalMs = ms; }
    void tickCountdown();

private:
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onReconnectCmd();
    void StartBroadcast();
    void ShowProgress();
    void HideProgress();
    void showText(int percent, const QString& text);
    void executeNow(Command& command);
    void post(std::unique_ptr<Command> command);
    bool gameMode();
    // The text in the root's language; the texts are marked in the root's context where written.
    QString translate(const char* text);

    mutable std::mutex m_mutex;
    int m_reconnect_count = 0;
    int m_reconnect_max = 0;
    bool m_progress_shown = false;
    bool m_start_requested = false;
    int m_tickIntervalMs = kTickIntervalMs;
    std::unique_ptr<ReconnectTimer> m_timer;
};
