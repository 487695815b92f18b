/*
 * Feeds short packet sequences to a SourceStartGate and checks what comes out, in which order and
 * with which times. GateRig turns each Feed row into a packet, hands it to the gate with its pin,
 * and records what reaches the gate's callback as Passed values. Once a mode is set, the gate
 * holds audio and drops video until the awaited sources have been seen; the frame that completes
 * them becomes time zero. Input pins 0, 1 and 2 come out as 3, 4 and 5. The mode has to be given
 * before the first feed to have an effect.
 */
#include "capture/SourceStartGate.h"

#include "Control/AudioFrame.h"
#include "Control/Packet.h"
#include "Control/VideoFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

struct Passed {
    int pin;
    int kind;
    int id;
    double time;
    bool operator==(const Passed&) const = default;
};

// GoogleTest prints failed comparisons through this operator and finds it by argument-dependent
// lookup, so it must stay in the namespace of Passed.
std::ostream& operator<<(std::ostream& out, const Passed& p) {
    return out << "{pin " << p.pin << " kind " << p.kind << " id " << p.id << " t " << p.time << "}";
}

// A feed is a list of packets in arrival order: kind, producer pin, source id, time stamp.
struct Feed {
    char kind; // 'v' video, 'a' audio (1024 stereo 16-bit samples at 44100 Hz, 23.22 ms), 's' sync
    int pin;
    int id;
    double time;
};

Packet* make(const Feed& f) {
    if (f.kind == 'v') {
        auto* frame = new VideoFrame();
        frame->sourceId = f.id;
        frame->time = f.time;
        return frame;
    }
    if (f.kind == 'a') {
        auto* frame = new AudioFrame();
        // 4096 bytes are 1024 samples of 2 channels at 2 bytes, and 1024 / 44100 s gives the 23.22
        // ms on which the audio tests rest.
        frame->allocate(4096, nullptr);
        frame->channels = 2;
        frame->sampleRate = 44100;
        frame->sampleFormat = SampleFormat::Int16Le;
        frame->sourceId = f.id;
        frame->time = f.time;
        return frame;
    }
    Packet* sync = Packet::createSyncPacket(f.id, nullptr);
    sync->time = f.time;
    return sync;
}

class GateRig {
public:
    // The callback owns the packet it is given, so it copies the fields before deleting it. It
    // captures this, so a rig must stay where it was built.
    GateRig()
        : gate([this](Packet* p, int pin) {
              passed.push_back({pin, p->kind, p->id, p->time});
              delete p;
          }) {}
    void feed(const std::vector<Feed>& packets) {
        for (const Feed& f : packets) {
            Packet* p = make(f);
            // The recorder reads the packet's own id, while make sets only sourceId on frames.
            p->id = f.id;
            gate.receive(p, f.pin);
        }
    }
    // Declared before the gate, so it is built earlier and destroyed later than the gate whose
    // callback writes to it.
    std::vector<Passed> passed;
    SourceStartGate gate;
};

constexpr int V = Packet::VideoFrameKind;
constexpr int A = Packet::AudioFrameKind;
constexpr int S = Packet::SyncPacketKind;

} // namespace

TEST(SourceStartGate, AwaitsTheModesSourcesAndRebasesToTheFrameThatCompletesThem) {
    struct Case {
        const char* name;
        int mode; // -1: no mode command
        std::vector<Feed> feed;
        // Stays -1 when the awaited source never comes.
        double startTime;
        std::vector<Passed> passed;
    };
    // In the held audio case the frame at 970 ends at 993.2, before the start at 1000, and is
    // lost; the one at 980 ends at 1003.2 and passes as -20, ahead of the video that started the
    // gate.
    const Case cases[] = {
        {"screen: a camera frame before the desktop's is dropped",
         0,
         {{'v', 1, 0, 100}, {'v', 0, 31, 110}, {'s', 0, 0, 111}, {'v', 0, 31, 143}},
         110,
         {{3, V, 31, 0}, {3, S, 0, 1}, {3, V, 31, 33}}},
        {"camera", 1, {{'s', 0, 0, 100}, {'v', 0, 31, 110}, {'v', 1, 0, 120}}, 120, {{4, V, 0, 0}}},
        {"mixed: the first-seen source's frame is dropped",
         2,
         {{'v', 0, 31, 100}, {'v', 1, 0, 130}, {'v', 0, 31, 140}},
         130,
         {{4, V, 0, 0}, {3, V, 31, 10}}},
        {"3D mix", 4, {{'v', 1, 0, 100}, {'v', 0, 31, 130}}, 130, {{3, V, 31, 0}}},
        {"id -2 is camera 0", 1, {{'v', 1, -2, 50}}, 50, {{4, V, -2, 0}}},
        {"id 70 is source 63, not awaited by the camera", 1, {{'v', 1, 70, 50}}, -1, {}},
        {"held audio follows the start, oldest first; what ends before 0 is gone",
         0,
         {{'a', 2, 0, 970}, {'a', 2, 0, 980}, {'v', 0, 31, 1000}},
         1000,
         {{5, A, 0, -20}, {3, V, 31, 0}}},
        {"equal stamps pass, an older one is dropped",
         0,
         {{'v', 0, 31, 0}, {'v', 0, 31, 40}, {'v', 0, 31, 40}, {'v', 0, 31, 39}},
         0,
         {{3, V, 31, 0}, {3, V, 31, 40}, {3, V, 31, 40}}},
        {"no mode command: the first frame starts",
         -1,
         {{'v', 1, 0, 77}, {'v', 0, 31, 80}},
         77,
         {{4, V, 0, 0}, {3, V, 31, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        if (c.mode >= 0)
            rig.gate.await(c.mode, 1);
        rig.feed(c.feed);
        EXPECT_EQ(rig.gate.startTime(), c.startTime);
        EXPECT_EQ(rig.passed, c.passed);
    }
}

// The start stays at 10, so the later frames come out as 10 and 15. A gate that began waiting
// again would drop the desktop frame at 20.
TEST(SourceStartGate, ModeCommandAfterTheStartChangesNothing) {
    GateRig rig;
    rig.gate.await(0, 1);
    rig.feed({{'v', 0, 31, 10}});
    rig.gate.await(1, 1);
    rig.feed({{'v', 0, 31, 20}, {'v', 1, 0, 25}});
    EXPECT_EQ(rig.passed, (std::vector<Passed>{{3, V, 31, 0}, {3, V, 31, 10}, {4, V, 0, 15}}));
}

TEST(SourceStartGate, HeldAudioIsBoundedToTheNewestTenSeconds) {
    GateRig rig;
    rig.gate.await(2, 1);
    // 23.22 ms a frame: 500 frames are 11.6 s.
    for (int i = 0; i < 500; ++i)
        rig.feed({{'a', 2, 0, 23.22 * i}});
    // 10000 / 23.22 is 430.66, cut to 430 whole frames, so numbers 0 to 69 of the 500 are gone.
    EXPECT_EQ(rig.gate.pendingCount(), size_t(10000.0 / (4096 * 1000.0 / 176400)));
    // The oldest kept frame is number 70: start the broadcast at its time stamp.
    rig.feed({{'v', 0, 31, 0}, {'v', 1, 0, 23.22 * 70}});
    // The 430 held audio frames and the camera frame make 431; the desktop frame only fulfils half
    // of the mixed mode and is dropped.
    ASSERT_EQ(rig.passed.size(), 431u);
    EXPECT_EQ(rig.passed.front(), (Passed{5, A, 0, 0}));
    EXPECT_NEAR(rig.passed[1].time, 23.22, 1e-9);
    EXPECT_EQ(rig.passed.back(), (Passed{4, V, 0, 0}));
}

TEST(SourceStartGate, AudioWithoutAByteRateLastsNothing) {
    // Each row takes away one factor of the byte rate, by which the size would otherwise be
    // divided.
    for (const auto& [channels, rate, format] :
         {std::tuple{0, 44100, SampleFormat::Int16Le}, std::tuple{2, 0, SampleFormat::Int16Le},
          std::tuple{2, 44100, SampleFormat::Invalid}}) {
        AudioFrame frame;
        frame.allocate(4096, nullptr);
        frame.channels = channels;
        frame.sampleRate = rate;
        frame.sampleFormat = format;
        EXPECT_EQ(SourceStartGate::audioDuration(frame), 0);
    }
}
