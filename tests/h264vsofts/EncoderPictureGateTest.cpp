// A rendition's video encoder short of CPU: the pictures it takes and drops, and what it sends.
#include "EncoderTestRoot.h"
#include "StreamSink.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/EncoderPictureGate.h"
#include "h264vsofts/H264vSoftsEncoder.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "settings/SettingsLevelType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A started encoder of 320x180 at 25 pictures a second, a key frame every ten, and what it sends.
struct EncoderRig {
    EncoderRig() {
        root.setLevel(settings::LEVEL_NORMAL);
        encoder.ConnectTo(sink, 0, 0);
        ApplyVideoSettingsCmd apply;
        apply.width = 320;
        apply.height = 180;
        apply.fps = 25;
        apply.videoBitrate = 500;
        apply.keyFramesEvery = 10;
        encoder.execCommand(&apply);
        SetEncoderProfileCmd profile;
        profile.profileId = settings::LEVEL_NORMAL;
        profile.isMainProfile = true;
        encoder.execCommand(&profile);
        CommandPacket start(CommandPacket::Start);
        encoder.OnStartCommandPacket(&start);
    }
    ~EncoderRig() { encoder.OnStopCommandPacket(); }
    // A picture of its own pattern (`picture`) at `time`, taken from a queue of `queued`.
    void feed(int picture, double time, int queued, bool repeated = false) {
        auto* frame = new VideoFrame;
        frame->format = VideoFrame::YUV12;
        frame->setSize(320, 180);
        frame->allocate(320 * 180 * 3 / 2, nullptr);
        for (unsigned b = 0; b < frame->length; ++b)
            frame->data[b] = char((b * 7 + unsigned(picture) * 13) & 0xFF);
        frame->time = time;
        frame->queueSize = queued;
        frame->repeated = repeated;
        encoder.ReceivePacket(frame, 0);
    }

    EncoderTestRoot root;
    H264vSoftsEncoderCommander encoder{&root, "H264vSoftsEncoderCommander"};
    StreamSink sink;
};

} // namespace

TEST(EncoderPictureGate, DropsWhatWaitedBehindNewerPicturesAndWhatIsNotNewer) {
    // T taken, B dropped behind newer ones, N dropped as not newer than the last taken.
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> pictures; // time, pictures queued with it
        const char* verdicts;
    } cases[] = {
        {"keeping up, two behind at most", {{0, 1}, {40, 1}, {80, 2}, {120, 3}}, "TTTT"},
        {"behind: the oldest go", {{0, 1}, {40, 5}, {80, 4}, {120, 3}, {160, 1}}, "TBBTT"},
        {"a repeat or an older picture", {{0, 1}, {40, 1}, {40, 1}, {20, 1}, {80, 1}}, "TTNNT"},
        {"a dropped picture is no reference", {{0, 1}, {100, 6}, {50, 1}}, "TBT"},
        {"times that are not numbers", {{kNaN, 1}, {0, 1}, {kInf, 1}, {kNaN, 1}, {40, 1}}, "NTNNT"},
        {"not through a queue", {{0, 0}, {40, 0}}, "TT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderPictureGate gate;
        std::string verdicts;
        for (auto [time, queued] : c.pictures) {
            switch (gate.judge(time, queued)) {
            case EncoderPictureGate::Verdict::Take:
                verdicts += 'T';
                break;
            case EncoderPictureGate::Verdict::DropBehind:
                verdicts += 'B';
                break;
            case EncoderPictureGate::Verdict::DropNotNewer:
                verdicts += 'N';
                break;
            }
        }
        EXPECT_EQ(verdicts, c.verdicts);
        const auto count = [&](char v) { return int(std::count(verdicts.begin(), verdicts.end(), v)); };
        EXPECT_EQ(gate.taken(), count('T'));
        EXPECT_EQ(gate.droppedBehind(), count('B'));
        EXPECT_EQ(gate.droppedNotNewer(), count('N'));
        gate.reset();
        EXPECT_EQ(gate.dropped() + gate.taken(), 0);
        EXPECT_EQ(gate.judge(-1000, 1), EncoderPictureGate::Verdict::Take) << "a new broadcast starts afresh";
    }
}

// Thirty pictures 40 ms apart into an encoder that fell behind at pictures 8 to 13 (a burst queued
// at once) and was then handed a repeat of picture 12: the burst's oldest three and the repeat are
// dropped, every picture sent is newer than the one before, and the key frame due at picture 10
// comes with the next picture encoded, so key frames stay ten pictures of time apart.
TEST(EncoderPictureGate, AnEncoderBehindItsQueueSendsOnlyNewerPicturesAndKeepsItsKeyFrameSpacing) {
    EncoderRig rig;
    H264vSoftsEncoderCommander& encoder = rig.encoder;
    ASSERT_TRUE(encoder.encoder() && encoder.encoder()->isOpen());

    const int queued[30] = {1, 1, 1, 1, 1, 1, 1, 1, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 30; ++i)
        rig.feed(i, i == 14 ? 12 * 40.0 : i * 40.0, queued[i] > 0 ? queued[i] : 1);
    const auto frames = rig.sink.frames();
    std::vector<int> sent, keys;
    for (const auto& frame : frames) {
        sent.push_back(int(std::lround(frame.time / 40.0)));
        if (frame.key)
            keys.push_back(sent.back());
    }
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13};
    for (int i = 15; i < 30; ++i)
        expected.push_back(i);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(keys, (std::vector<int>{0, 11, 21}));
    EXPECT_EQ(encoder.pictureGate().droppedBehind(), 3);
    EXPECT_EQ(encoder.pictureGate().droppedNotNewer(), 1);
}

// The constant frame rate fills a gap with repeats all at once: they queue behind the new picture,
// which is the one that waited behind them. Its first repeat taken goes out at its time, so the
// picture shows from its own moment, with its sound, and the later repeats carry theirs.
TEST(EncoderPictureGate, ARepeatOfAPictureDroppedBehindNewerOnesGoesOutAtThatPicturesTime) {
    struct Picture {
        double time;
        int queued;
        bool repeated;
    };
    struct Case {
        const char* name;
        std::vector<Picture> pictures;
        const char* verdicts;
        std::vector<double> sent; // the times the pictures taken go out with
    } cases[] = {
        {"repeats queued behind a new picture", {{0, 1, false}, {40, 4, false}, {80, 3, true}, {120, 2, true}},
         "TBTT", {0, 40, 120}},
        {"the first repeats dropped too", {{0, 1, false}, {40, 5, false}, {80, 4, true}, {120, 3, true}},
         "TBBT", {0, 40}},
        {"a new picture ends the repeats", {{0, 1, false}, {40, 4, false}, {80, 3, false}, {120, 1, true}},
         "TBTT", {0, 80, 120}},
        {"a repeat of a picture sent keeps its time", {{0, 1, false}, {40, 4, true}, {80, 1, true}}, "TBT", {0, 80}},
        {"a repeat of a picture not newer keeps its time", {{100, 1, false}, {50, 1, false}, {140, 1, true}}, "TNT",
         {100, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderPictureGate gate;
        std::string verdicts;
        std::vector<double> sent;
        for (const Picture& picture : c.pictures) {
            const EncoderPictureGate::Verdict verdict = gate.judge(picture.time, picture.queued, picture.repeated);
            verdicts += verdict == EncoderPictureGate::Verdict::Take         ? 'T'
                        : verdict == EncoderPictureGate::Verdict::DropBehind ? 'B'
                                                                             : 'N';
            if (verdict == EncoderPictureGate::Verdict::Take)
                sent.push_back(gate.takenTime());
        }
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(sent, c.sent);
    }

    // The encoder sends the picture at the time the gate gives it.
    EncoderRig rig;
    rig.feed(0, 0, 1);
    rig.feed(1, 40, 4);
    rig.feed(1, 80, 3, true);
    rig.feed(1, 120, 1, true);
    std::vector<double> times;
    for (const auto& frame : rig.sink.frames())
        times.push_back(frame.time);
    EXPECT_EQ(times, (std::vector<double>{0, 40, 120}));
}
