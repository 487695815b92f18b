#pragma once

#include <memory>

class AudioVideoMuxerCommander;
class BroadcastCommander;
class SinkCommander;
class ThreadWrapperCommander;

// One output chain of the broadcast fan-out: queue thread, muxer, publisher and sink of one quality
// profile, and what the last start decided about it. The chain's commanders are released queue
// thread first, so no packet runs into a stage already gone.
struct MuxBroadcastProfile {
    static constexpr int kNoCodec = 200;

    int profileId = 0;
    bool main = false;
    int videoPin = 0;
    int audioPin = 0;
    int videoCodec = kNoCodec;
    bool enabled = false;
    std::shared_ptr<BroadcastCommander> broadcaster;
    std::shared_ptr<AudioVideoMuxerCommander> muxer;
    std::shared_ptr<SinkCommander> sink;
    std::shared_ptr<ThreadWrapperCommander> queueThread;

    MuxBroadcastProfile() = default;
    MuxBroadcastProfile(MuxBroadcastProfile&&) = default;
    MuxBroadcastProfile& operator=(MuxBroadcastProfile&&) = default;
    ~MuxBroadcastProfile() {
        queueThread.reset();
        sink.reset();
        muxer.reset();
        broadcaster.reset();
    }
};
