/*
 * Feeds pictures with hand-picked times into a ConstantFrameRate stage and checks which pictures
 * leave it, at what times and with which repeat flag. FrameRateChain wires a root, the stage and a
 * recorder together and starts the stage; frame() then pushes a picture in and sent() reads back
 * what the recorder kept. The stage holds the newest picture until a later period begins or Stop
 * arrives, so the expected lists usually end one picture short of the input. A table covers short
 * sequences, and separate tests cover a long gap, a memory alert, the choice of rate and packets
 * on another pin.
 */
#include "Commanders/ConstantFrameRate.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct FrameRateChain {
    explicit FrameRateChain(int level = settings::LEVEL_HIGH) {
        // Set before Start is sent, because the stage reads its rate from the level at that
        // moment.
        root.all().SetCurrentSettingsLevel(level);
        root.addCommandTarget(&stage);
        stage.ConnectTo(recorder, 0, 0);
        sendCode(stage, CommandPacket::Start);
        // Drops whatever the set-up recorded, so that a test can compare the whole event list with
        // what it caused itself.
        recorder.events.clear();
    }
    void frame(double time, int id) {
        // The id is also the fill byte, which lets a test tell from the pixels which picture a
        // copy was made from.
        VideoFrame* frame = makeFrame(VideoFrame::RGB32, 4, 2, time, static_cast<unsigned char>(id));
        frame->id = id;
        stage.ReceivePacket(frame, 0);
    }
    // (time, id) of every frame that left, in order.
    std::vector<std::pair<double, int>> sent() const {
        std::vector<std::pair<double, int>> out;
        for (const auto& frame : recorder.frames)
            out.emplace_back(frame->time, frame->id);
        return out;
    }

    // The root comes first because the stage and the recorder take its address; being destroyed
    // last, it outlives both.
    StageRoot root;
    ConstantFrameRate stage{&root};
    StageRecorder recorder{&root};
};

// One table row: the picture at index i of times gets id i, and expected lists the (time, id)
// pairs that must have left, after a Stop if stop is set.
struct Sequence {
    const char* name;
    std::vector<double> times;
    bool stop;
    std::vector<std::pair<double, int>> expected;
};

constexpr double kPeriod = 1000.0 / 30.0;

class ConstantFrameRateSequences : public testing::TestWithParam<Sequence> {};

TEST_P(ConstantFrameRateSequences, FillsEveryPeriodOnce) {
    const Sequence& sequence = GetParam();
    FrameRateChain chain;
    for (size_t i = 0; i < sequence.times.size(); ++i)
        chain.frame(sequence.times[i], int(i));
    if (sequence.stop)
        sendCode(chain.stage, CommandPacket::Stop);
    const auto sent = chain.sent();
    // Fatal on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(sent.size(), sequence.expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(sent[i].first, sequence.expected[i].first, 1e-9) << "frame " << i;
        EXPECT_EQ(sent[i].second, sequence.expected[i].second) << "frame " << i;
        // A picture's first frame is new, the frames that fill its further periods repeat it.
        EXPECT_EQ(chain.recorder.frames[i]->repeated, i > 0 && sent[i].second == sent[i - 1].second) << "frame " << i;
    }
    if (sequence.stop) {
        EXPECT_EQ(chain.recorder.events.back(), "cmd3"); // the held frame leaves before the stop
    }
}

// The results fit times rounded to the nearest period of 33.3 ms. With 0, 40, 100 the pictures
// fall in periods 0, 1 and 3, so the arrival at 100 sends picture 1 for periods 1 and 2 and
// picture 2 stays held. With 0, 10, 20 the first two share period 0 and 20 falls in period 1, so
// picture 1 leaves at time 0 and picture 0 is dropped.
INSTANTIATE_TEST_SUITE_P(ThirtyPerSecond, ConstantFrameRateSequences,
                         testing::Values(Sequence{"FirstFrameWaits", {0}, false, {}},
                                         Sequence{"RepeatsTheHeldFrame",
                                                  {0, 40, 100},
                                                  false,
                                                  {{0, 0}, {kPeriod, 1}, {2 * kPeriod, 1}}},
                                         Sequence{"KeepsTheLatestOfOnePeriod", {0, 10, 20}, false, {{0, 1}}},
                                         Sequence{"StopSendsTheHeldFrame",
                                                  {0, 40, 100},
                                                  true,
                                                  {{0, 0}, {kPeriod, 1}, {2 * kPeriod, 1}, {3 * kPeriod, 2}}},
                                         Sequence{"TimeLineStartsAtZero",
                                                  {200, 240},
                                                  false,
                                                  {{0, 0},
                                                   {kPeriod, 0},
                                                   {2 * kPeriod, 0},
                                                   {3 * kPeriod, 0},
                                                   {4 * kPeriod, 0},
                                                   {5 * kPeriod, 0},
                                                   {6 * kPeriod, 0}}}),
                         [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// A one-second gap: ten repeats, then the time line skips to the frames' own periods rather than
// trailing them (and the sound) by twenty periods until later frames catch it up.
TEST(ConstantFrameRate, OneSecondGapRepeatsTenFramesThenSkipsToTheFramesTime) {
    FrameRateChain chain;
    chain.frame(0, 0);
    std::vector<size_t> sentPerFrame;
    for (int i = 0; i < 4; ++i) {
        const size_t before = chain.recorder.frames.size();
        chain.frame(1000 + i * kPeriod, i + 1);
        sentPerFrame.push_back(chain.recorder.frames.size() - before);
    }
    // The picture at 1000 ms releases ten copies of picture 0; each later one releases just the
    // picture held before it.
    EXPECT_EQ(sentPerFrame, (std::vector<size_t>{10, 1, 1, 1}));
    const auto sent = chain.sent();
    // Ten copies plus pictures 1 to 3; picture 4 is still held.
    ASSERT_EQ(sent.size(), 13u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(sent[i].first, double(i) * kPeriod, 1e-9);
        EXPECT_EQ(sent[i].second, 0);
        EXPECT_EQ(chain.recorder.frames[i]->repeated, i > 0);
    }
    for (size_t i = 10; i < sent.size(); ++i) {
        // Entry 10 belongs to period 30, because 1000 / 33.3 is 30, hence the offset of 20.
        EXPECT_NEAR(sent[i].first, double(i + 20) * kPeriod, 1e-9);
        EXPECT_EQ(sent[i].second, int(i) - 9);
        EXPECT_FALSE(chain.recorder.frames[i]->repeated);
    }
    // The copies carry the picture as well as the header.
    EXPECT_EQ(static_cast<unsigned char>(chain.recorder.frames[5]->data[7]), 0);
    EXPECT_EQ(static_cast<unsigned char>(chain.recorder.frames[11]->data[7]), 2);
}

TEST(ConstantFrameRate, MemoryAlertPassesFramesAsTheyCameUntilTheNextStart) {
    FrameRateChain chain;
    chain.frame(0, 0);
    MemoryShortageAlertCmd alert;
    // Picture 0 is held at this point and does not appear in the list below: the alert discards
    // it.
    chain.root.execCommand(&alert);
    EXPECT_TRUE(chain.stage.isDisabled());
    chain.frame(40, 1);
    chain.frame(45, 2);
    sendCode(chain.stage, CommandPacket::Stop);
    // 40 and 45 both belong to period 1, yet both leave with their own times, and Stop adds
    // nothing because nothing is held.
    EXPECT_EQ(chain.sent(), (std::vector<std::pair<double, int>>{{40, 1}, {45, 2}}));

    sendCode(chain.stage, CommandPacket::Start);
    EXPECT_FALSE(chain.stage.isDisabled());
    chain.frame(0, 3);
    chain.frame(40, 4);
    // The new Start begins a fresh time line, so picture 3 is held again and leaves when 40 opens
    // period 1.
    EXPECT_EQ(chain.sent().back(), (std::pair<double, int>{0, 3}));
}

TEST(ConstantFrameRate, StartReadsTheRateOfTheLevelsHighestProfile) {
    // The mobile level runs 15 frames per second; its multi-quality level takes the highest profile's 30.
    FrameRateChain mobile(settings::LEVEL_MOBILE);
    mobile.frame(0, 0);
    mobile.frame(70, 1);
    EXPECT_EQ(mobile.sent().size(), 1u); // period 1 of 66.7 ms
    FrameRateChain multi(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    multi.frame(0, 0);
    multi.frame(70, 1);
    // At 30 per second 70 ms is period 2, so picture 0 fills periods 0 and 1.
    EXPECT_EQ(multi.sent().size(), 2u);
}

TEST(ConstantFrameRate, OtherPacketsPassOnTheirPin) {
    FrameRateChain chain;
    chain.stage.ConnectTo(chain.recorder, 2, 2);
    chain.stage.ReceivePacket(Packet::createSyncPacket(5, nullptr), 2);
    EXPECT_EQ(chain.recorder.events, (std::vector<std::string>{"other"}));
    EXPECT_EQ(chain.recorder.pins.back(), 2);
}

} // namespace
