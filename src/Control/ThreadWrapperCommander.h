#pragma once

#include "Control/CommandPacketHandOver.h"
#include "Control/CommandTarget.h"
#include "Control/PictureLagBound.h"
#include "Control/RateLimitedLog.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Command;
class CommandPacket;
class NotifyMuxerInternetDropCmd;
class PacketQueue;
class RootServices;

// Gives a slow stage a thread of its own. Producers hand packets to the wrapper's input queues
// (pins 0 and 1) on their own threads and return at once; the wrapper's thread takes them out,
// the earlier time stamp first (pin 0 on a tie), and sends each on the output pin of its input pin,
// so the stage behind runs on the wrapper's thread. A start or stop packet is taken before every
// media packet queued with it, so it never waits for the stage to work through them; starts and
// stops keep their order among themselves. The last stop deletes the media it overtook. In front of
// a muxer (encoded media, bound for the recording and the server) packets keep their order.
//
// Besides the hand-over it watches its queues, by the id its creator gives it (m_commander_id):
// it reports their sizes (to the listeners the root names), detects a stage that stopped taking packets,
// thins the video queue when memory runs short, in front of the processing chain deletes the pictures
// that have waited more than kProcessorPictureLagMs of stream time (each source keeps its newest)
// and, in front of a live muxer, marks whole groups of pictures
// as dropped when the connection cannot keep up. Start and stop packets pass synchronously: their sender
// returns once the wrapper's thread has passed its packet on, or gives up after two waits of
// "start_stop_time_out" (a reset of the tree between them) with error 14.
//
// Threads: the notifications run on the senders' threads, under the incoming lock for the queue
// reads and the bookkeeping; commands to the root are sent after that lock is released. The
// wrapper's thread takes packets under the incoming lock and runs the stage without any lock of
// the wrapper. Commands may reach execCommand on any thread. Settings, the GUI-thread hand-over
// and level names come from the RootServices at the top of the tree; without one the
// defaults hold and posted commands are logged and dropped.
class ThreadWrapperCommander : public CommandTarget {
public:
    // What stands behind the wrapper; only these ids report.
    enum WrapperId : int {
        UnusedWrapperId = 23,
        MuxerWrapperId = 24,
        VideoEncoderWrapperId = 25,
        AudioEncoderWrapperId = 27,
        ProcessorWrapperId = 28,
    };
    using TimeSource = double (*)();
    // How long, in stream time (the sync packets that arrived after it), a picture may wait in front
    // of the processing chain: beyond it a chain short of CPU drops pictures rather than falling
    // seconds behind.
    static constexpr double kProcessorPictureLagMs = 200;

    ThreadWrapperCommander(CommandTarget* parent, const char* name, bool twoInputs);
    ~ThreadWrapperCommander() override;

    void execCommand(Command* command) override;
    // Packets reach the wrapper through its queues only; one handed here directly is deleted.
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceivePacketNotification(Packet* packet, int inputPin) override;
    void ReceivePacketPostNotification(int inputPin) override;
    int ThreadFunction() override;

    // Loads the settings of a broadcast; run on the sender's thread by the first start packet.
    void StartBroadcast(CommandPacket* startPacket);
    // Deletes the media waiting in the input queues; run on the wrapper's thread by the last stop.
    void StopBroadcast();
    void ProcessCommandPacket(Packet* packet, bool fromPin1);
    // The next packet by time stamp, or null; out: whether it came from pin 1 (for one input:
    // whether it leaves on output pin 1), and the sizes of the pin-1 and pin-0 queues before the take.
    Packet* GetPacketFromQ(bool& fromPin1, int& pin1Size, int& pin0Size);
    // The queue-size command of the wrapper's id, executed on the root.
    void QueueSizeNotification(int pin0Size, int pin1Size);
    void QueueSizeDisplayDebugInfo(Packet* packet, int totalSize);
    // Anti-lag: when both queues hold more unmarked packets than the limit, marks a group of
    // pictures and the audio of the same time. Incoming lock held. Answers the report to post.
    std::unique_ptr<NotifyMuxerInternetDropCmd> CheckMuxerQueue(PacketQueue* audioQueue,
                                                                PacketQueue* videoQueue);
    // Packets not marked dropped; the caller holds the queue's lock.
    static int QueueCalcInternetMarketPacket(PacketQueue* queue);
    // Both queue locks held.
    std::unique_ptr<NotifyMuxerInternetDropCmd> MuxerQueueDropFrames(PacketQueue* audioQueue,
                                                                     PacketQueue* videoQueue);

    void onStartBroadcastCmd(Command* command);
    void onStopBroadcastCmd(Command* command);
    void onForceResetCommanderOnStuckCmd(Command* command);
    void onMemoryShortageAlertCmd(Command* command);
    void onDisplayDebugInfoCmd(Command* command);

    bool hasTwoInputs() const { return m_twoInputs; }
    int profileId() const { return m_profileId.load(); }
    int stuckTimeoutMs() const { return m_stuckTimeoutMs.load(); }
    int waitLimitMs() const { return m_waitLimitMs.load(); }
    double smoothedDropPercent();
    // The clock of the stuck detection (program time by default). Set before packets flow.
    void setTimeSource(TimeSource now) { m_now = now; }

private:
    struct ArrivalReports;

    void notifyCommandPacketArrival(CommandPacket* packet);
    void notifyMediaArrival(Packet* packet, int inputPin);
    void thinOnMemoryShortage(PacketQueue* pin0Queue, int pin0Size);
    // The processing chain's picture queue: deletes what lies beyond the lag bound; the number gone.
    int boundPictureLag(const Packet& arriving, PacketQueue* pin0Queue);
    void detectStuckStage(int inputPin, int pin0Size, int pin1Size, ArrivalReports& reports);
    void updateDropRateWindow(double packetTime);
    void awaitHandOver(CommandPacketHandOver::Ticket ticket);
    // The first start or stop packet queued on either pin, taken out before the media queued
    // ahead of it; of one on each pin, the one issued first. Null when none is queued. Incoming
    // lock held; out: whether it came from pin 1.
    Packet* takeControlPacket(PacketQueue* pin0Queue, PacketQueue* pin1Queue, bool& fromPin1);
    // The queue of an input pin among the first two incoming records; incoming lock held.
    PacketQueue* queueOfPin(int inputPin);

    CommandTarget* root();
    RootServices* host();
    void executeOnRoot(Command& command);
    template <typename Notice> void notifySingleQueueSize(int queueSize);
    // A queue-size report goes to the listeners the root named, or down the whole tree.
    void executeReportOnRoot(Command& report);
    void postToGuiThread(std::unique_ptr<Command> command);
    void reportError(int errorCode);

    const bool m_twoInputs;
    const int m_instanceNumber;
    TimeSource m_now;
    CommandPacketHandOver m_handOver;

    // Written by the start on a sender's thread, read everywhere.
    std::atomic<int> m_profileId;
    std::atomic<int> m_waitLimitMs{60000};
    std::atomic<int> m_stuckTimeoutMs{30000};
    std::atomic<bool> m_displayDebugInfo{false};
    std::atomic<int> m_lastShownSize{-1};
    // Any thread: the alert handler writes, the next arrival takes it.
    std::atomic<int> m_memoryShortageLevel{0};
    std::atomic<int> m_arrivals{0};

    // The wrapper's thread only.
    int m_takes = 0;

    // Sender-side bookkeeping, under the incoming lock.
    std::string m_profileName;
    double m_lastProgress;
    int m_recordedSize[2] = {0, 0};
    int m_videoFrames = 0;
    bool m_antilagUse = true;
    int m_muxerQueueLimit = 900;
    int m_muxerDropDistance = 30;
    int m_muxerErrorPercent = 30;
    int m_droppedVideoTotal = 0;
    int m_droppedAudioTotal = 0;
    double m_droppedMs = 0;
    int m_windowVideoFrames = -1;
    int m_windowDroppedVideo = -1;
    double m_windowStart = -1.0;
    double m_smoothedDropPercent = 0.0;
    std::vector<CommandTarget*> m_reportListeners;
    PictureLagBound m_pictureLag{kProcessorPictureLagMs};
    int m_stalePicturesDropped = 0;
    RateLimitedLog m_stalePictureLog;
};
