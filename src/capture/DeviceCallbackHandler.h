#pragma once

#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"
#include "capture/DeviceClockRelation.h"

#include <atomic>
#include <string>

class CommandTarget;
class PacketMemoryAllocator;
class RootServices;

// How a buffer's device time becomes a program time. Any other value behaves as Mixed.
enum DeviceTimestampMethod : int {
    PcTimer = 0,     // the program time at arrival; the device time is ignored
    DeviceClock = 1, // device time plus the start offset
    Mixed = 2,       // device time on the device clock's relation to the program clock, learnt as
                     // the buffers come (DeviceClockRelation)
};

// The timing shared by the video and audio handlers of a capture device: each buffer's device time
// becomes the program time of its capture by the method in force, and every handler started under
// one device id (the audio and video of one device) shares the start offset fixed by whichever of
// them sees the first buffer. A reader that comes late does not move the stamps of DeviceClock or
// Mixed; a clock fault does switch the method, one step (DeviceClock to Mixed, Mixed to PcTimer),
// with a log line: a device clock that goes back, stands still or runs at another rate, or stamps
// more than a threshold away from the arrivals (ahead of them, or behind even the promptest
// recent read) in more than a hundred buffers.
//
// Threads: one capture thread at a time drives a handler, under its owner's device lock or, for an
// owner whose device delivers only between its start and its stop, with none; Start and Stop run on
// the owner's control thread, outside the delivery. The device id list is process-wide and locked.
class DeviceCallbackHandler {
public:
    using TimeSource = double (*)();

    DeviceCallbackHandler();
    virtual ~DeviceCallbackHandler();
    DeviceCallbackHandler(const DeviceCallbackHandler&) = delete;
    DeviceCallbackHandler& operator=(const DeviceCallbackHandler&) = delete;

    void SetName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }

    // Resets the counters and registers under the id; a handler still started is unregistered
    // first. Reads "device_timestamp_method" and the two drift thresholds from the settings.
    virtual void Start(int deviceId);
    // Unregisters; the record of the id goes with its last handler.
    virtual void Stop();

    void SetTimestampMethod(int method);
    void InitForCaptureCard();
    void ApplyOspreySync() { m_sync_to_video = true; }

    // Counts a buffer; the first since Start fixes the start offset.
    void ProcessCallback(double deviceTime);
    // Whether the device times given from now on are the monotonic times of the captures themselves
    // (a driver's monotonic stamp, in milliseconds), which Mixed then takes as they are, on the
    // program clock; otherwise they are on the device's own clock, whose relation Mixed learns.
    void SetCapturedOnProgramClock(bool on) {
        if (on != m_captured_on_program_clock)
            m_relation = DeviceClockRelation();
        m_captured_on_program_clock = on;
    }
    // Counts buffers the device dropped before the next one, so that the frame numbers show the gap
    // the camera stage counts as missing frames.
    void CountDropped(int64_t count) {
        if (m_buffer_count > 0 && count > 0 && count < (1 << 20))
            m_buffer_count += int(count);
    }
    // The buffer's program time; a method switch made here applies from the next buffer.
    double ProcessTiming(double deviceTime);

    // Where settings, commands and packet memory come from: the given root, else the top of the
    // target's tree. Without either the defaults apply and nothing is announced.
    void SetRoot(CommandTarget* root) { m_root = root; }
    // The program clock and the monotonic clock in milliseconds; tests inject theirs before starting.
    void SetTimeSource(TimeSource now) { m_now = now; }
    void SetMonotonicTimeSource(TimeSource now) { m_monotonic = now; }

    int bufferCount() const { return m_buffer_count; }
    double startOffset() const { return m_start_offset; }
    int timestampMethod() const { return m_timestamp_method; }
    int deviceId() const { return m_device_id; }
    void SetSkipFrames(int count) { m_skip_frames = count; }
    int skipFrames() const { return m_skip_frames; }

    // Handlers started under the id (0 when it has no record); for tests and diagnostics.
    static int startedUnder(int deviceId);

    // Program minus device time of a recent video buffer, for the audio-to-video alignment; -1
    // while none is published.
    static std::atomic<double> m_current_video_ts;
    static Mutex m_video_ts_sync;

protected:
    virtual CommandTarget* target() const { return nullptr; }
    // Whether buffers may arrive before the time their device clock gives them (see
    // DeviceCallbackHandlerAudio::SetBurstyDelivery).
    void setEarlyReads(bool early) {
        if (early != m_early_reads)
            m_relation = DeviceClockRelation();
        m_early_reads = early;
    }
    double now() const { return m_now(); }
    CommandTarget* root() const;
    RootServices* services() const;
    // The root's packet memory: looked up once at Start for the buffers of that run (the target and
    // its tree stay put while a device delivers), and afresh outside a run.
    PacketMemoryAllocator* packetMemory() const;

    int m_skip_frames = 0;
    int m_buffer_count = 0;
    double m_start_offset = 0.0;
    int m_timestamp_method = Mixed;
    int m_level2_log_count = 0;
    int m_level2_error_count = 0;
    int m_level1_log_count = 0;
    int m_level1_error_count = 0;
    double m_async_treshold_level_1 = 300.0;
    double m_async_treshold_level_2 = 500.0;
    int m_source_index = 0;
    int m_device_id = -1;
    std::string m_name = "DeviceCallbackHandler";
    bool m_sync_to_video = false;
    bool m_captured_on_program_clock = false;
    bool m_early_reads = false;

private:
    double deviceClockTime(double deviceTime, double arrival);
    double mixedTime(double deviceTime, double arrival);
    void startRelation();
    // Feeds the relation; true when the buffer showed a clock fault (logged, the method switched).
    bool clockFault(double deviceTime, double arrival, int fallback);
    // How far t is from the arrival as the thresholds see it: ahead of it, or behind the promptest
    // recent read (a late read alone is no excess).
    double excess(double t, double deviceTime, double arrival) const;
    void levelTwoCheck(double t, double deviceTime, double now);

    DeviceClockRelation m_relation;

    CommandTarget* m_root = nullptr;
    PacketMemoryAllocator* m_packet_memory = nullptr;
    TimeSource m_now;
    TimeSource m_monotonic;
};
