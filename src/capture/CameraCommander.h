#pragma once

#include "Control/Command.h"
#include "Control/CommandTarget.h"
#include "Control/Event.h"
#include "Control/RateLimitedLog.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CaptureManager;
class CommandPacket;
class FrameClockTime;
class RootServices;
class VideoFrame;
struct CameraInfo;

// The video source of the selected capture device (web camera, DV camera or capture card). A
// child of the source fan-out without a thread of its own: input 0 takes the clock's ticks and
// the start and stop; output 1 carries per tick at most one frame per device (picked, or the
// "Lost Signal" picture while the device delivers nothing), then the tick, and every control
// packet after it was handled.
//
// Threads: created, initialised and destroyed on the GUI thread, which also opens, configures,
// restarts and closes the devices (the start and stop handshakes hand that work over from the
// clock thread and wait a bounded time for it). Ticks run on the clock thread, which never calls
// the capture front end: a lost device is restarted by a request posted to the GUI thread.
// Devices deliver on their capture threads through AddPacket. The device records are shared
// pointers swapped under `m_devicesLock`, so a delivery or a tick keeps the record it found.
class CameraCommander : public CommandTarget {
public:
    static constexpr int kKindId = 4;
    static constexpr int kOutputPin = 1;
    static constexpr int kDefaultSourceTimeOutMs = 30000;
    static constexpr double kStartWindowMs = 10000;
    static constexpr double kStartLostTimeoutMs = 10000;
    static constexpr double kLostTimeoutMs = 500;
    static constexpr int kMaxDropFactor = 29;
    // How often a lost device is looked for again.
    static constexpr double kLostDeviceProbeMs = 1000;

    // How long the first ticks wait before a silent device counts as lost, and after that window.
    struct LostTimeouts {
        double startWindowMs = kStartWindowMs;
        double startLostMs = kStartLostTimeoutMs;
        double lostMs = kLostTimeoutMs;
    };

    CameraCommander(CommandTarget* parent, const char* name);
    ~CameraCommander() override;

    // Before the first start: the time the ticks and handshakes run on, and the lost time-outs.
    void setTime(std::unique_ptr<FrameClockTime> time);
    void setLostTimeouts(const LostTimeouts& timeouts) { m_lostTimeouts = timeouts; }

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void AddPacket(Packet* packet) override;
    double AddDtToAverage(long long dt) override;
    bool NeedLog() override { return m_need_log.load(); }

    // A new frame holding the "Lost Signal" picture for the device index; null without a
    // picture or packet memory.
    VideoFrame* GenerateBlackFrame(int deviceIndex);
    // The frame of one record at a tick (the record's queue, wait and drop credit); null for none.
    VideoFrame* get_frame(bool takeNewest, bool waitForFrame, CameraInfo& record, double maxWaitMs);
    // Replaces the frame by a deinterlaced copy when `interlaced` is set and its layout allows.
    void deinterlace(VideoFrame** frame, bool interlaced);

    const QImage& lostSignalImage() const { return m_lost_signal_image; }
    int state() const { return m_state.load(); }
    int droppedFrames() const { return m_dropped_frames.load(); }
    int missingFrames() const { return m_missing_frames.load(); }
    // The records in index order, for tests and queries.
    std::vector<std::shared_ptr<CameraInfo>> devices() const;

private:
    // The GUI halves of the handshakes and their handlers.
    void onStartCameraPacketInMainThreadCmd(Command* command);
    void onStopCameraPacketInMainThreadCmd(Command* command);
    void OnStartCommandPacketHandler();
    void OnStopCommandPacketHandler();
    // Posts the request, then waits for its own completion; false when the wait ran out.
    bool runHandshake(std::unique_ptr<Command> request);
    uint64_t nextHandshake();
    // The program ends: no handshake waits for the GUI thread from now on.
    void completeHandshake(uint64_t token, const char* what);

    void DeviceLoadSettings(CameraInfo& record);
    bool DeviceSyncSettings(CameraInfo& record, int index);
    // A hot-plug event that announced the device opens it at once; the ticks' requests look for
    // it at most once a second.
    enum class Restart { Requested, Announced };
    bool DeviceStartAgain(CameraInfo& record, int index, Restart why = Restart::Requested);
    // Halves the device's rate with the record's convertor while "device_rate" asks and it is
    // above 30 frames a second.
    void setUpConvertor(CameraInfo& record);
    void onRestartRequest(Command* command);
    void resizeDevices(size_t count);
    std::shared_ptr<CameraInfo> deviceAt(int index) const;

    void onStartSourceCmd(Command* command);
    void onStopSourceCmd(Command* command);
    void onGetTotalFramesCmd(Command* command);
    void onEnableCaptureDeviceAudioCmd(Command* command);
    void onDisableCaptureDeviceAudioCmd(Command* command);
    void onSetCaptureDeviceAudioVolumeCmd(Command* command);
    void onSetCaptureDeviceAudioMonoCmd(Command* command);
    void onChangeSourceFpsCmd(Command* command);
    void onDeviceAsyncDetectNotifyCmd(Command* command);
    void onDeviceStateEventCmd(Command* command);
    void onDeviceQuery(Command* command);
    // The front end the queries ask: record 0's while a device is open, else the root's after
    // selecting the "capture_device" setting. Null without one.
    std::shared_ptr<CaptureManager> queryFrontEnd();
    int selectedDeviceKind(CaptureManager& frontEnd);
    // "device_rate" as stored, without writing a default.
    bool deviceRateSetting();

    // The tick path.
    void onTick(CommandPacket* tick);
    void tickRecord(CameraInfo& record, int index, const CommandPacket& tick, double lostTimeout);
    void sendBlackFrame(CameraInfo& record, int index, bool waitForFrame);
    void checkFrameNumber(CameraInfo& record, const VideoFrame& frame, bool deviceDroppedChanged);
    bool GetDroppedInfo(CameraInfo& record);
    void showQueueSize(int size);
    void buildLostSignalImage();

    void postError(int code);
    void post(std::unique_ptr<Command> command);
    void execOnRoot(Command& command);
    RootServices* root();
    double now();

    // Shared by every thread.
    mutable std::mutex m_devicesLock;
    std::vector<std::shared_ptr<CameraInfo>> m_devices; // under m_devicesLock
    std::unique_ptr<FrameClockTime> m_time;
    LostTimeouts m_lostTimeouts;
    Event m_device_event;
    std::mutex m_handshakeLock;
    uint64_t m_lastHandshake = 0;    // under m_handshakeLock
    uint64_t m_awaitedHandshake = 0; // under m_handshakeLock; 0 while no wait runs

    // Written on the GUI thread, read by the clock and the capture threads.
    std::atomic<CommandTarget*> m_video_target;
    std::atomic<int> m_state{0};
    std::atomic<int> m_queue_size_limit{100};
    std::atomic<double> m_broadcast_fps{10.0};
    std::atomic<bool> m_need_log{false};
    std::atomic<bool> m_device_rate{false};
    std::atomic<bool> m_enable_3d{false};
    std::atomic<int> m_orientation_3d{0};
    std::atomic<bool> m_display_debug_info{false};
    std::atomic<bool> m_discard_frames{true};
    int m_source_time_out = kDefaultSourceTimeOutMs;
    bool m_audio_mono = false;
    int m_audio_volume = 1000;
    bool m_audio_mute = false;
    QImage m_lost_signal_image;

    // The clock thread's, reset by the start handler (which a handshake that ran out of time lets
    // run while ticks go on).
    std::atomic<long long> m_average_dt{0};
    std::atomic<int> m_tick_count{0};
    std::atomic<double> m_first_tick_time{0};
    std::atomic<int> m_missing_frames{0};
    std::atomic<int> m_last_frame_id{-1};
    std::atomic<double> m_last_drop_info_time{0};

    // Touched by the capture threads and the clock.
    std::atomic<int> m_dropped_frames{0};
    std::atomic<double> m_last_erase_log_time{0};
    std::atomic<int> m_last_shown_queue_size{-1};

    std::atomic<bool> m_strayFrameLogged{false}; // once per start
    RateLimitedLog m_emptyFrameLog{5000};
};

// Posted by a tick to the GUI thread to restart a lost device; stale once its record is gone.
class CameraRestartDeviceCmd : public Command {
public:
    static constexpr int kTypeId = 1004;
    void execute() override {}
    int type() const override { return kTypeId; }
    const char* typeStr() const override { return "CameraRestartDeviceCmd"; }

    std::weak_ptr<CameraInfo> record;
    int deviceIndex = 0;
};
