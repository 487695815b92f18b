/*
 * Runs streaming boxes described by short scenario texts through their whole life: arrival, path
 * naming, media type, capture, stop and removal. A rig installs the simulated driver and then
 * creates the registry, which posts a state event for each box that comes or goes, so the tests
 * wait for those events before asking for a device. Captured pictures and audio end in the rig's
 * log, where they are compared with the generated pattern and the expected times. The registry has
 * to go before the driver does.
 */
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/BlackMagicH264DeviceEnumerator.h"
#include "CaptureBlackMagic/BlackMagicMediaType.h"
#include "CaptureBlackMagic/CardTestRig.h"
#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "platform/cards/SimulatedBoxPattern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Short waits for tests: a box without signal is given up after three quick looks.
StreamingBoxTiming quickTiming() {
    StreamingBoxTiming t;
    t.modePollMs = 1;
    t.modePolls = 3;
    t.drainPollMs = 5;
    // Limits how long a stop waits for the box to report that it left encoding. It is generous
    // here, so a slow machine doesn't cause the time-out message by itself.
    t.modeEventWaitMs = 5000;
    return t;
}

// Owns everything a test needs around a box. The scenario lists the boxes in order, and that
// position is the index used for plugging and unplugging.
struct BoxRig {
    explicit BoxRig(const std::string& scenario, StreamingBoxTiming timing = quickTiming(),
                    bool keepPictures = false)
        : log(&root, keepPictures) {
        root.addCommandTarget(&log);
        auto sim = std::make_unique<SimulatedCardDriver>(SimulatedCardScenario::parse(scenario));
        // The plain pointer is taken before ownership moves to CardDriver, and stays usable until
        // the destructor installs null.
        driver = sim.get();
        CardDriver::install(std::move(sim));
        registry = std::make_unique<BlackMagicH264DeviceEnumerator>(&root, timing);
    }
    ~BoxRig() {
        // The registry and its devices still use the driver and the log, so they go first, then
        // the driver, and the log is detached last.
        registry.reset();
        CardDriver::install(nullptr);
        root.removeCommandTarget(&log);
    }

    std::vector<std::pair<std::string, int>> states() const {
        std::vector<std::pair<std::string, int>> out;
        for (const DeviceStateEventCmd& e : root.postedOf<DeviceStateEventCmd>())
            out.emplace_back(e.path, e.state);
        return out;
    }
    // The count covers all events since the rig was made, not just new ones, so callers pass a
    // running total. Returns false if it isn't reached in time.
    bool waitForStates(size_t count) {
        return waitUntil([&] { return root.postedOf<DeviceStateEventCmd>().size() >= count; });
    }
    std::shared_ptr<BlackMagicH264Device> first() {
        auto list = registry->devices();
        return list.empty() ? nullptr : list.front();
    }

    RecordingRoot root;
    CardFrameLog log;
    SimulatedCardDriver* driver = nullptr;
    std::unique_ptr<BlackMagicH264DeviceEnumerator> registry;
};

using States = std::vector<std::pair<std::string, int>>;

// Boxes 0 to 4 are four of one model and one other, and 2 to 4 start absent. Numbers run per
// model, and a returning box takes the path its model gave up last.
TEST(StreamingBoxRegistry, PathsComeBackToTheBoxesOfTheirModel) {
    BoxRig rig(
        "box Sim Box\n  mode Hi59\nbox Sim Box\n  mode Hi59\nbox Sim Box\n  absent\nbox Sim Box\n  absent\n"
        "box Other\n  absent\n");
    ASSERT_TRUE(rig.waitForStates(2));
    EXPECT_EQ(rig.states(), (States{{"BMStreaming://Sim Box [0]", 0}, {"BMStreaming://Sim Box [1]", 0}}));

    // One removal and one return: box 0 gets its old path [0] back, which brings the total to four
    // events.
    rig.driver->unplugBox(0);
    rig.driver->plugBox(0);
    ASSERT_TRUE(rig.waitForStates(4));
    EXPECT_EQ(rig.states()[2], (std::pair<std::string, int>{"BMStreaming://Sim Box [0]", 1}));
    EXPECT_EQ(rig.states()[3], (std::pair<std::string, int>{"BMStreaming://Sim Box [0]", 0}));

    // Two removed one after the other keep only the path removed last.
    rig.driver->unplugBox(0);
    // Path [1] replaces [0] as the remembered one, so box 0 returns as [1]. Boxes 1 and 2 then get
    // the new numbers [2] and [3], while the other model begins at [0].
    rig.driver->unplugBox(1);
    for (size_t box : {0u, 1u, 2u, 4u})
        rig.driver->plugBox(box);
    // Four earlier events, two removals and four arrivals make ten; the comparison starts at index
    // 6 to leave out the removals.
    ASSERT_TRUE(rig.waitForStates(10));
    const States s = rig.states();
    EXPECT_EQ(States(s.begin() + 6, s.end()), (States{{"BMStreaming://Sim Box [1]", 0},
                                                      {"BMStreaming://Sim Box [2]", 0},
                                                      {"BMStreaming://Sim Box [3]", 0},
                                                      {"BMStreaming://Other [0]", 0}}));
    EXPECT_EQ(rig.registry->devices().size(), 4u);
}

TEST(StreamingBoxRegistry, NoDriverMeansNoBoxes) {
    RecordingRoot root;
    // Clears any driver before the registry is built; the constructor must cope with having none.
    CardDriver::install(nullptr);
    BlackMagicH264DeviceEnumerator registry(&root);
    EXPECT_TRUE(registry.devices().empty());
}

// The preset's size applies unless both settings are given, so 1280 with a height of 0 still
// yields 640x360. Without a signal there is no type at all.
TEST(StreamingBoxDevice, TheMediaTypeFollowsTheDetectedModeAndTheSizeSettings) {
    struct Case {
        const char* name;
        const char* box;
        std::string width, height;
        std::string typeName;
        int32_t w, h;
    };
    const Case cases[] = {
        {"defaults", "  mode Hi59\n  presetsize 640 360\n", "0", "0", "HD1080i 59.94", 640, 360},
        {"width alone is ignored", "  mode Hi59\n  presetsize 640 360\n", "1280", "0", "HD1080i 59.94", 640,
         360},
        {"both set the size", "  mode Hi59\n  presetsize 640 360\n", "1280", "720", "HD1080i 59.94", 1280,
         720},
        {"no signal", "  mode iunk\n", "0", "0", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRig rig(std::string("box Sim Box\n") + c.box);
        // The box may already be registered at this point, so the settings have to count when the
        // type is asked for, not when the box arrives.
        rig.root.setGlobal("bmh264_width", c.width);
        rig.root.setGlobal("bmh264_height", c.height);
        ASSERT_TRUE(rig.waitForStates(1));
        auto device = rig.first();
        ASSERT_TRUE(device);
        std::shared_ptr<MediaTypeBase> type = device->GetMediaType();
        std::vector<std::shared_ptr<MediaTypeBase>> types;
        EXPECT_EQ(device->GetVideoInputMediaTypes(0, types), !c.typeName.empty());
        // With an unrecognised mode the search ends after three quick looks, with a null type and
        // an untouched list.
        if (c.typeName.empty()) {
            EXPECT_FALSE(type);
            EXPECT_TRUE(types.empty());
            continue;
        }
        ASSERT_TRUE(type);
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(type->GetName(), c.typeName);
        EXPECT_EQ(type->GetFormat(), VideoFrame::YUV12);
        EXPECT_EQ(type->GetSrcFormatName(), "H.264");
        // The detected mode is an interlaced one, but the type describes the decoded pictures,
        // which are reported as not interlaced.
        EXPECT_FALSE(type->IsInterlaced());
        EXPECT_EQ(type->GetWidth(), c.w);
        EXPECT_EQ(type->GetHeight(), c.h);
        int32_t duration = 0, scale = 0;
        type->GetFrameRate(duration, scale);
        EXPECT_EQ(duration, 1001);
        EXPECT_EQ(scale, 30000);
        EXPECT_DOUBLE_EQ(static_cast<BlackMagicH264MediaType&>(*type).audioCorrection(), -44.0);
        EXPECT_TRUE(device->SetMediaType(type));
        // The refused type names the same mode but is of the card class, so the class of the type
        // decides, not its mode.
        EXPECT_FALSE(
            device->SetMediaType(std::make_shared<BlackMagicMediaType>(FourCC("Hi59"), bmdFormat8BitYUV, 0)));
    }
}

TEST(StreamingBoxDevice, InputsChunksAndCorrections) {
    BoxRig rig("box Sim Box\n  mode Hi59\n  connection HDMI\n");
    ASSERT_TRUE(rig.waitForStates(1));
    auto device = rig.first();
    std::vector<SVideoInputInfo> video;
    std::vector<SAudioInputInfo> audio;
    device->GetVideoInputs(video);
    device->GetAudioInputs(audio);
    // A box has one video and one audio input, and both take the name and kind of its connection.
    EXPECT_EQ(video, (std::vector<SVideoInputInfo>{{0, "HDMI", SVideoInputInfo::HDMI}}));
    EXPECT_EQ(audio, (std::vector<SAudioInputInfo>{{0, "HDMI", SAudioInputInfo::HDMI}}));
    EXPECT_EQ(device->SerializeConfig(), "BlackMagicStreaming");
    // The text must match exactly: one letter more, one letter fewer and an empty text are all
    // refused.
    for (const char* text : {"BlackMagicStreaming", "BlackMagicStreamingX", "BlackMagicStreamin", ""})
        EXPECT_EQ(device->UnserializeConfig(text, std::strlen(text)),
                  std::string(text) == "BlackMagicStreaming")
            << text;
    // The correction depends on the mode and on the second argument; an unknown mode gets 0, so
    // its audio times stay unchanged.
    EXPECT_EQ(BlackMagicH264MediaType::AudioCorrectionFor(FourCC("Hi59"), 2), -64.0);
    EXPECT_EQ(BlackMagicH264MediaType::AudioCorrectionFor(FourCC("Hp25"), 1), -38.0);
    EXPECT_EQ(BlackMagicH264MediaType::AudioCorrectionFor(FourCC("iunk"), 2), 0.0);
    device->Stop();
    EXPECT_EQ(rig.root.logCount("did not report leaving encoding"), 0)
        << "a stop without a start waits for nothing";
}

// Gives the likeness of two pictures in decibels; higher is closer. With every byte off by one the
// mean square is 1 and the result about 48.1. The first picture must not be empty and the second
// must be at least as long.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    // Identical pictures would divide by zero, so they get a fixed high value instead.
    return mse == 0 ? 9999.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The connection sets the audio correction, -44 for SDI and -64 for HDMI, so both are run through
// the whole path from the box to the log.
TEST(StreamingBoxDevice, CapturesDecodedPicturesAndCorrectedAudio) {
    struct Case {
        const char* connection;
        double correction;
    };
    for (const Case& c : {Case{"SDI", -44.0}, Case{"HDMI", -64.0}}) {
        SCOPED_TRACE(c.connection);
        BoxRig rig(std::string("box Sim Box\n  mode Hi59\n  presetsize 640 360\n  speed 10\n  connection ") +
                       c.connection + "\n",
                   quickTiming(), true);
        ASSERT_TRUE(rig.waitForStates(1));
        auto device = rig.first();
        connectDevice(*device, rig.log, true);
        ASSERT_TRUE(device->Start());
        EXPECT_TRUE(device->Started());
        // Waits for 31 pictures because they enclose 30 intervals, which the time check below
        // turns into a round figure.
        ASSERT_TRUE(rig.log.waitForVideo(31));
        EXPECT_TRUE(device->GetMediaType()) << "answered from the negotiated type while capturing";
        device->Stop();
        EXPECT_FALSE(device->Started());
        EXPECT_EQ(rig.root.logCount("did not report leaving encoding"), 0);

        // Copied after the stop, so the log no longer grows while it is examined.
        const auto video = rig.log.video();
        ASSERT_GE(video.size(), 31u);
        // Thirty intervals of 1001 / 30 ms make exactly 1001 ms, which would not hold if a picture
        // were missing or stamped by arrival time.
        EXPECT_NEAR(video[30].time - video[0].time, 1001.0, 1e-6);
        // YUV12 takes one and a half bytes a pixel: 640 * 360 * 3 / 2 = 345600.
        std::vector<uint8_t> reference(640 * 360 * 3 / 2);
        for (size_t k = 0; k < 31; ++k) {
            ASSERT_EQ(video[k].format, VideoFrame::YUV12);
            // psnr() reads both buffers up to the length of the first, so the sizes must agree
            // before it is called.
            ASSERT_EQ(video[k].bytes.size(), reference.size());
            FillSimulatedBoxPicture(int64_t(k), 640, 360, reference.data());
            // H.264 loses detail, so the pictures are compared for likeness. 35 dB allows a mean
            // square error of about 20.6, or some 4.5 steps a byte.
            EXPECT_GT(psnr(video[k].bytes, reference), 35.0) << "frame " << k;
        }
        // Each AAC frame lasts 1024 / 48 ms and starts at 1000 pt / 48000 + the correction, on the
        // pictures' time base.
        const auto audio = rig.log.audio();
        ASSERT_GT(audio.size(), 10u);
        int checked = 0;
        for (const auto& a : audio) {
            // The quotient must be a whole number of AAC frames. Using the other connection's
            // correction would shift it by 20 / 21.33 = 0.94 of a frame and fail.
            const double frames = (a.time - video[0].time - c.correction) / (1024.0 / 48.0);
            EXPECT_NEAR(frames, std::round(frames), 1e-6);
            EXPECT_EQ(a.channels, 2);
            EXPECT_EQ(a.rate, 48000);
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}

TEST(StreamingBoxDevice, StopsAreBoundedForBoxesThatNeverReportIdle) {
    StreamingBoxTiming timing = quickTiming();
    // A short limit keeps the test quick, since this box makes the stop wait for all of it.
    timing.modeEventWaitMs = 100;
    BoxRig rig("box Sim Box\n  mode Hi59\n  presetsize 320 180\n  noidle\n  speed 4\n", timing);
    ASSERT_TRUE(rig.waitForStates(1));
    auto device = rig.first();
    connectDevice(*device, rig.log, true);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(rig.log.waitForVideo(2));
    // The box must have said it encodes before the stop can wait for it to finish.
    ASSERT_TRUE(waitUntil([&] { return rig.root.logCount("device mode changed to ENCODING") == 1; }));
    device->Stop();
    // Stop() gives up after the limit, logs it once and returns.
    EXPECT_EQ(rig.root.logCount("did not report leaving encoding within 100 ms"), 1);
}

TEST(StreamingBoxDevice, UnpluggingOrShuttingDownWhileCapturingEnds) {
    BoxRig rig("box Sim Box\n  mode Hi59\n  presetsize 320 180\n  speed 4\nbox Sim Box\n  mode Hi59\n"
               "  presetsize 320 180\n  speed 4\n");
    ASSERT_TRUE(rig.waitForStates(2));
    auto devices = rig.registry->devices();
    for (auto& d : devices) {
        connectDevice(*d, rig.log, false);
        ASSERT_TRUE(d->Start());
    }
    // Both boxes write to the same log, so the four pictures may come from either of them.
    ASSERT_TRUE(rig.log.waitForVideo(4));
    const std::string unplugged = devices[0]->GetId();
    // Drops the test's own references; while they lasted, neither the unplugging nor the
    // registry's end could destroy a device.
    devices.clear();
    rig.driver->unplugBox(0);
    ASSERT_TRUE(rig.waitForStates(3));
    EXPECT_EQ(rig.states()[2].second, 1);
    EXPECT_EQ(rig.registry->devices().size(), 1u);
    // The other box is still capturing when the registry goes.
    rig.registry.reset();
    // One destructor ran for the unplugged box and one for the box that was still capturing when
    // the registry went.
    EXPECT_EQ(rig.root.logCount("BlackMagicH264Device::~BlackMagicH264Device"), 2);
    // Ending a capture this way must still see the boxes leave encoding, not run into the
    // time-out.
    EXPECT_EQ(rig.root.logCount("did not report leaving encoding"), 0);
}

} // namespace

namespace {

TEST(StreamingBoxRegistry, TheCaptureFrontEndListsAndSelectsBoxesAfterTheCards) {
    BoxRig rig("card Sim Card\n  video SDI\nbox Sim Box\n  mode Hi59\n");
    ASSERT_TRUE(rig.waitForStates(1));
    // The manager needs shared ownership, so the registry leaves the rig. Being declared after the
    // rig, it is still destroyed before the rig removes the driver.
    std::shared_ptr<BlackMagicH264DeviceEnumerator> registry(std::move(rig.registry));
    CaptureManager manager;
    // Cards are added straight to the manager's list, whereas boxes are reached through the
    // registry it is given next.
    AppendBlackMagicDevices(manager.m_cardDevices,
                            CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
    manager.setStreamingDevices(registry);
    std::vector<CaptureDeviceInfo> list;
    manager.GetDeviceList(list);
    ASSERT_GE(list.size(), 2u);
    // Cards come before boxes in the list, each with its own path prefix.
    EXPECT_EQ(list[0].devicePath, "DeckLinkSDK://Sim Card [0]");
    EXPECT_EQ(list[1].devicePath, "BMStreaming://Sim Box [0]");
    manager.SelectDevice("BMStreaming://Sim Box [0]");
    // Selecting by path must find the box through the registry; the configurator is checked for
    // null before its name is read.
    ASSERT_TRUE(manager.GetDeviceConfigurator());
    EXPECT_EQ(manager.GetDeviceConfigurator()->GetName(), "Sim Box");
}

} // namespace
