#pragma once

#include <array>

// How a device's clock maps onto the program clock, learnt from the buffers as they are read, and
// whether that clock is sound.
//
// A buffer is read at or after its capture, never before. So the smallest distance from a buffer's
// device time to its arrival, over a window of reads, is the relation plus the reader's shortest
// delay; reads that come late, alone or in bursts, only make the distance longer and never move a
// stamp later. A buffer that would be stamped after its own arrival pulls the relation earlier at
// once. The relation moves later only slowly (kCreepMs a window, enough for a device clock a few
// hundred parts per million slow) and only when the shortest distances of kSteadyWindows windows
// in a row say so; when they all say it is kJumpMs or more later (samples the device lost, a clock
// that paused and went on), it moves there at once and the history starts over.
//
// A clock fault is what no reader's lateness can cause: a device time that goes back, one that
// stands still while the reads go on for kStillMs, or a rate more than kFaultRate away from the
// program clock's, measured between the shortest distances kHistory windows apart and found in
// kRateChecks windows in a row.
//
// Not thread-safe: one capture thread feeds it.
class DeviceClockRelation {
public:
    enum class Fault { None, OtherRate, JumpedBack, StandsStill };

    static constexpr double kWindowMs = 1000.0;
    static constexpr double kCreepMs = 0.5;
    static constexpr int kSteadyWindows = 3;
    static constexpr double kJumpMs = 200.0;
    static constexpr double kBackMs = 1.0;
    static constexpr double kStillMs = 1000.0;
    static constexpr double kFaultRate = 0.005;
    static constexpr int kHistory = 10;
    static constexpr int kRateChecks = 3;

    // Starts over with program time = device time + offset. A fixed relation is known (device times
    // that are the monotonic times of the captures): it never moves, and only the faults are looked
    // for. With early reads (a source that hands over in advance what it made) a buffer may arrive
    // before its stamp, which then does not move the relation either.
    void reset(double offset, bool fixed, bool earlyReads);
    bool started() const { return m_started; }

    // The program time at which the buffer of this device time was captured, for a buffer that
    // arrived at `arrival`; sets fault() when this buffer shows a clock fault.
    double capture(double deviceTime, double arrival);

    // The fault the last buffer showed (None when it showed none), with its size: the rate's
    // distance from the program clock's (0.01 is 1 % fast), or how far the clock went back.
    Fault fault() const { return m_fault; }
    double faultSize() const { return m_faultSize; }
    // Program time minus device time now.
    double offset() const { return m_offset; }
    // How far after its capture (at `offset`) the promptest read of this window and the last came:
    // what is left of a buffer's lateness once the reader's own delays are taken out.
    double promptLateness(double offset) const;
    // A jump of the relation taken since the last call (0 for none), for the caller's log line.
    double takeJump();

private:
    struct Window {
        double end = 0.0;      // arrival of its last read
        double shortest = 0.0; // smallest arrival minus device time
    };
    void closeWindow(double arrival);
    void checkRate();

    bool m_started = false;
    bool m_fixed = false;
    bool m_earlyReads = false;
    double m_offset = 0.0;
    bool m_haveLast = false;
    double m_lastDevice = 0.0;
    double m_lastArrival = 0.0;
    double m_stillSince = -1.0;
    Fault m_fault = Fault::None;
    double m_faultSize = 0.0;
    double m_jump = 0.0;

    double m_windowStart = -1.0;
    double m_windowShortest = 0.0;
    double m_previousShortest = 0.0;
    bool m_havePrevious = false;
    int m_laterWindows = 0; // windows in a row whose shortest distance was later than the relation
    double m_laterBy = 0.0; // the least they were later by
    std::array<Window, kHistory> m_history{};
    int m_historyCount = 0;
    int m_historyNext = 0;
    int m_rateExcesses = 0;
};
