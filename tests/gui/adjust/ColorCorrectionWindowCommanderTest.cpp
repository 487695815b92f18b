/*
 * Runs the commander against a recording root and checks the correction commands it sends, the
 * settings it stores and the window it opens. A test puts settings into the root through Rig,
 * calls initialize(), then works the commander with broadcast commands, the show command or the
 * window's own sliders, and compares the recorded commands as Payload values. The last test adds
 * the real correction stage to the same root and looks at the pixels that come out. Settings have
 * to be in place before initialize(), since that call sends the first correction.
 */
#include "gui/adjust/ColorCorrectionWindowCommander.h"

#include "SavedSetting.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Slider.h"

#include "Commanders/ColorCorrectionCommander.h"
#include "Control/BroadcastState.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// The fields of one sent command in comparable form. The defaulted comparison is exact, which
// suits the expected factors here: 0.5, 0.75 and 1.5 have exact binary forms.
struct Payload {
    double luma, chroma, angle;
    int standard;
    bool operator==(const Payload&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the four
// values instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Payload& p) {
    return out << "(" << p.luma << ", " << p.chroma << ", " << p.angle << ", " << p.standard << ")";
}

// Factors of one and no rotation: the payload expected whenever the correction must not alter the
// picture.
const Payload kNeutral{1.0, 1.0, 0.0, 0};

// The root is declared before the commander that receives its address, so it is built first and
// destroyed last.
struct Rig {
    using Stored = std::map<std::string, std::string>;
    explicit Rig(const Stored& stored = {}) {
        for (const auto& [key, value] : stored)
            root.setGlobal(key, value);
        // Asked for before initialize() can run, so that the first correction is on record too.
        root.keepExecuted<ColorCorrectionSettingsCmd>();
        root.addCommandTarget(&commander);
    }
    // Unregisters while both members still exist; the root would otherwise be left with a pointer
    // to a destroyed commander.
    ~Rig() { root.removeCommandTarget(&commander); }

    std::vector<Payload> sent() const {
        std::vector<Payload> out;
        for (const auto& c : root.executed<ColorCorrectionSettingsCmd>())
            out.push_back({c.lumaFactor, c.chromaFactor, c.chromaAngle, c.standard});
        return out;
    }
    void startBroadcast(int state) {
        // The state has to be set before the command runs, because the expected correction depends
        // on it: the same command gives a neutral payload under BROADCAST_STARTING.
        root.setBroadcastState(state);
        StartBroadcastFinishedCmd start;
        root.execCommand(&start);
    }

    RecordingRoot root;
    ColorCorrectionWindowCommander commander{&root};
};

// The general factor multiplies the other two: 1.5 * 0.5 gives luma 0.75 and 1.5 * 1.0 gives
// chroma 1.5. With the show setting "false" both payloads are neutral, although the correction
// itself is enabled.
TEST(ColorCorrectionWindowCommander, SendsTheCorrectionAtStartAndBroadcastStart) {
    const std::map<std::string, std::string> stored{{"color_correction_enabled", "true"},
                                                    {"color_general_factor", "1.5"},
                                                    {"color_luma_factor", "0.5"},
                                                    {"color_chroma_factor", "1.0"},
                                                    {"color_chroma_angle_shift", "0"}};
    struct Case {
        const char* name;
        const char* show;
        int state;
        std::vector<Payload> sent; // by initialize, then by the start
        bool window;
    } cases[] = {
        {"shown while live", "true", BROADCAST_BROADCASTING, {{0.75, 1.5, 0, 0}, {0.75, 1.5, 0, 0}}, true},
        {"hidden by the setting", "false", BROADCAST_BROADCASTING, {kNeutral, kNeutral}, false},
        {"not live", "true", BROADCAST_STARTING, {{0.75, 1.5, 0, 0}, kNeutral}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto withShow = stored;
        withShow["show_color_correction_window"] = c.show;
        Rig rig(withShow);
        rig.commander.initialize();
        rig.startBroadcast(c.state);
        EXPECT_EQ(rig.sent(), c.sent);
        // An assertion, because the block below dereferences the window. Stopping the broadcast
        // hides the window but keeps the object, which is why it can still be asked for its
        // visibility.
        ASSERT_EQ(rig.commander.window() != nullptr, c.window);
        if (c.window) {
            EXPECT_TRUE(rig.commander.window()->isVisible());
            StopBroadcastRequestCmd stop;
            rig.root.execCommand(&stop);
            EXPECT_FALSE(rig.commander.window()->isVisible());
        }
    }
}

// A slider has 512 steps to a factor of 1.0, so 256 stands for 0.5 and 768 for 1.5.
TEST(ColorCorrectionWindowCommander, SliderMovesStoreAndSendWhileEnabled) {
    Rig rig;
    rig.commander.initialize();
    ShowColorCorrectionCmd show;
    rig.root.execCommand(&show);
    ColorCorrectionWindow* window = rig.commander.window();
    ASSERT_NE(window, nullptr);
    // Drops what initialize() and the show command caused, so the counts below cover the slider
    // and check box alone.
    rig.root.clearRecords();
    rig.root.keepExecuted<ColorCorrectionSettingsCmd>();

    window->lumaSlider->setValue(256);
    window->chromaSlider->setValue(768);
    EXPECT_TRUE(rig.sent().empty()) << "disabled: stored, not sent";
    EXPECT_EQ(rig.commander.lumaFactor(), 0.5);
    // Enabling sends a single command carrying both values stored while disabled, not one per
    // slider.
    window->enableBox->setCheckState(Qt::Checked);
    EXPECT_EQ(rig.sent(), (std::vector<Payload>{{0.5, 1.5, 0, 0}}));
    // Calls the observer method directly, as the window would, with the value already held.
    rig.commander.OnChromaFactorChanged(1.5);
    EXPECT_EQ(rig.sent().size(), 1u) << "the same value again sends nothing";
    window->enableBox->setCheckState(Qt::Unchecked);
    // Disabling sends the neutral payload, while the stored luma factor keeps its 0.5 for the next
    // time.
    EXPECT_EQ(rig.sent().back(), kNeutral);
    EXPECT_EQ(savedGlobalItem(rig.root, "color_luma_factor"), "0.5");
    EXPECT_EQ(savedGlobalItem(rig.root, "color_correction_enabled"), "false");
}

// Text that gives no finite number falls back to 1.0 and logs one line. A finite number outside 0
// to 2 is clamped without a log line, so "7" reads as 2.0 and "-1" as 0.0.
TEST(ColorCorrectionWindowCommander, StoredValuesAreReadSafely) {
    struct Case {
        const char* name;
        const char* stored;
        double read;
        int logLines;
    } cases[] = {
        {"not a number", "abc", 1.0, 1}, {"nan", "nan", 1.0, 1},  {"infinite", "inf", 1.0, 1},
        {"above the range", "7", 2.0, 0}, {"below the range", "-1", 0.0, 0}, {"plain", "0.25", 0.25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Rig::Stored{{"color_luma_factor", c.stored}, {"color_correction_enabled", "true"},
                 {"show_color_correction_window", "true"}});
        rig.commander.initialize();
        EXPECT_EQ(rig.commander.lumaFactor(), c.read);
        EXPECT_EQ(rig.root.logCount("\"color_luma_factor\" holds"), c.logLines);
        ASSERT_EQ(rig.sent().size(), 1u);
        EXPECT_TRUE(std::isfinite(rig.sent()[0].luma));
    }
}

// 1.23 * 512 is 629.76, which the slider rounds to step 630. That is 1.23046875, stored with six
// significant digits as "1.23047". Until the window is built the stored text is untouched.
TEST(ColorCorrectionWindowCommander, QuantisedValueIsWrittenBackWhenTheWindowIsBuilt) {
    Rig rig(Rig::Stored{{"color_general_factor", "1.23"}});
    rig.commander.initialize();
    ShowColorCorrectionCmd show;
    rig.root.execCommand(&show);
    EXPECT_EQ(rig.commander.generalFactor(), 630 / 512.0);
    EXPECT_EQ(savedGlobalItem(rig.root, "color_general_factor"), "1.23047");
    EXPECT_EQ(savedGlobalItem(rig.root, "show_color_correction_window"), "false");
}

// The panel's luma at 256 through the real correction stage: the picture the stage makes matches
// the BT.601 luma scaling computed here, and the neutral correction leaves it bit-exact.
TEST(ColorCorrectionWindowCommander, TheStageAppliesThePanelsCorrection) {
    // End of the chain: takes ownership of the video frames it receives and deletes other packets,
    // so none leaks. The kind check is what makes the downcast valid.
    struct Sink : CommandTarget {
        using CommandTarget::CommandTarget;
        void ReceivePacket(Packet* packet, int) override {
            if (packet->kind == Packet::VideoFrameKind)
                frames.emplace_back(static_cast<VideoFrame*>(packet));
            else
                delete packet;
        }
        void ReceiveCommandPacket(Packet* packet, int pin) override { ReceivePacket(packet, pin); }
        std::vector<std::unique_ptr<VideoFrame>> frames;
    };
    Rig rig(Rig::Stored{{"color_correction_enabled", "true"}});
    ColorCorrectionCommander stage(&rig.root);
    Sink sink(&rig.root, "Sink");
    // Registered on the same root as the commander, which is how the settings commands reach the
    // stage.
    rig.root.addCommandTarget(&stage);
    stage.ConnectTo(sink, 0, 0);
    stage.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);

    constexpr int kWidth = 64, kHeight = 48;
    // Gives the same bytes on each call, so a frame handed to the stage can be compared with a
    // separate copy. The channels run at different rates and wrap at 256, which spreads the pixels
    // over many colours.
    auto makePicture = [] {
        auto* frame = new VideoFrame();
        frame->format = VideoFrame::RGB32;
        frame->setSize(kWidth, kHeight);
        frame->bytesPerLine = kWidth * 4;
        frame->allocate(kWidth * kHeight * 4, nullptr);
        auto* p = reinterpret_cast<unsigned char*>(frame->data);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            p[4 * i] = static_cast<unsigned char>(i * 7);
            p[4 * i + 1] = static_cast<unsigned char>(i * 3 + 40);
            p[4 * i + 2] = static_cast<unsigned char>(255 - i);
            p[4 * i + 3] = 255;
        }
        return frame;
    };
    std::unique_ptr<VideoFrame> original(makePicture());

    rig.commander.initialize();
    stage.ReceivePacket(makePicture(), 0);
    ASSERT_EQ(sink.frames.size(), 1u);
    // The correction is enabled but its factors are still neutral, so even a rounding difference
    // of one would fail here.
    EXPECT_EQ(std::memcmp(sink.frames[0]->data, original->data, kWidth * kHeight * 4), 0);

    ShowColorCorrectionCmd show;
    rig.root.execCommand(&show);
    rig.commander.window()->lumaSlider->setValue(256);
    stage.ReceivePacket(makePicture(), 0);
    ASSERT_EQ(sink.frames.size(), 2u);
    const auto* in = reinterpret_cast<const unsigned char*>(original->data);
    const auto* out = reinterpret_cast<const unsigned char*>(sink.frames[1]->data);
    int worst = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const double b = in[4 * i], g = in[4 * i + 1], r = in[4 * i + 2];
        // Bytes lie in the order blue, green, red. Halving luma with chroma unchanged takes 0.5 *
        // y from each channel. For the first pixel (0, 40, 255) y is 99.725, so red becomes about
        // 205.1, while blue and green fall below zero and clamp to 0.
        const double y = 0.114 * b + 0.587 * g + 0.299 * r;
        for (int k = 0; k < 3; ++k) {
            const double expected = std::clamp(in[4 * i + k] - 0.5 * y, 0.0, 255.0);
            worst = std::max(worst, int(std::lround(std::abs(out[4 * i + k] - expected))));
        }
    }
    // The difference is rounded before it is compared, so a channel may be off by just under 1.5.
    // The fourth byte of a pixel is not compared here.
    EXPECT_LE(worst, 1);
    // The stage is destroyed before the rig, so it has to leave the root while it is still alive.
    rig.root.removeCommandTarget(&stage);
}

} // namespace
