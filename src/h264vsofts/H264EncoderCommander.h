#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

class H264EncoderCommanderInternal;
class ThreadWrapperCommander;
class VideoFrame;

// The IPP H.264 encoder stage: spreads the frames of one stream over several encoder instances,
// each behind a thread wrapper of its own, in runs of about a second (frame-rate frames), each run
// starting with a key frame; puts the encoded frames back into input order on output 0 and
// announces the stream. Input 0 takes the frames; instance k (from 1) is fed on output 2k - 1 and
// its frames come back on input 2k - 1. Not threaded: frames arrive on the sender's thread and come
// back on the wrappers' threads.
//
// The lock guards the distribution, the counters, the header, the frame rate and both lists; it is
// released before frames are sent, and the output lock, taken before it is released, keeps the
// frames leaving in the order they were taken out. Lock order: the lock, then the output lock; the
// output lock's holder never takes the lock.
class H264EncoderCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 42;
    static constexpr int kWrapperKind = 26;
    static constexpr int kMaxHeader = 512;

    // instanceCount 0: from "use_multicore_encoder" and the library's core count.
    H264EncoderCommander(CommandTarget* parent, const char* name, int instanceCount = 0);
    ~H264EncoderCommander() override;

    // The cores minus one with the multicore setting, else 1; at least 1.
    static int InstanceCountFor(int cores, bool multicore);

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    int instanceCount() const { return int(m_instances.size()); }
    H264EncoderCommanderInternal& instance(int index) { return *m_instances[size_t(index)]; }
    std::vector<uint8_t> avcHeader();
    int frameRate();
    size_t waitingFrames();

private:
    class Returns;
    struct Leaving {
        VideoFrame* frame;
        std::vector<uint8_t> header; // the stream's announcement goes first when not empty
        int fileFrameRate;           // and the file writer's when positive
    };
    // What the instances send back (frames, start and stop packets), on their wrappers' threads.
    void receiveEncoded(Packet* packet, int inputPin);
    void receiveInstanceCommand(Packet* packet);
    // Takes out every waiting frame whose turn has come, in order; lock held.
    void takeDueFrames(std::vector<VideoFrame*>& leaving);
    std::vector<Leaving> announcementsFor(std::vector<VideoFrame*>& frames);
    void sendInOrder(std::vector<Leaving>& leaving);

    const int m_requestedInstances;
    std::unique_ptr<Returns> m_returns;
    std::vector<std::unique_ptr<ThreadWrapperCommander>> m_wrappers;
    std::vector<std::unique_ptr<H264EncoderCommanderInternal>> m_instances;

    Mutex m_mutex;
    Mutex m_outputLock;
    bool m_rtmpAnnounced = false;
    bool m_fileAnnounced = false;
    std::vector<int> m_queueSizes;
    int m_index = 0;
    int m_frameCounter = 0;
    uint8_t m_header[kMaxHeader] = {};
    int m_headerLength = 0;
    int m_frameRate = 25;
    int m_startCount = 0;
    int m_stopCount = 0;
    std::deque<int32_t> m_expected;
    std::list<VideoFrame*> m_waiting;
};
