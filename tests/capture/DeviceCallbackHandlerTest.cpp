/*
 * Tests how the video and audio device handlers stamp, build and deliver frames, under a program
 * clock that the tests set by hand. A buffer goes through ProcessCallback, which settles the start
 * offset at the first one, and then through the frame callback, which stamps it and hands a packet
 * to the sink; the timing tests call ProcessTiming instead to read the stamp alone. Handlers
 * started under the same id share one offset, held in static state, so a test has to stop what it
 * started. Further tests cover faulty device clocks, late reads, refused buffers, held audio,
 * packet memory and two feeding threads.
 */
#include "capture/CaptureRecordingSink.h"
#include "Control/CommandCatalogue.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/PacketMemoryAllocator.h"
#include "capture/DeviceCallbackHandlerAudio.h"
#include "capture/DeviceCallbackHandlerVideo.h"
#include "support/root/RecordingRoot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Program time in milliseconds. It is a global because the handlers take plain function pointers
// as time sources, which cannot carry a test's own state.
std::atomic<double> g_now{1000.0};
double testNow() {
    return g_now.load();
}
// Kept 5000 ms ahead of program time, so a handler that mixed up the two clocks would be off by 5
// s: program time 1000 is 6000 here.
double testMonotonic() {
    return g_now.load() + 5000.0;
}

// Both handlers deliver to one sink, and their source ids, 3 for video and 4 for audio, tell the
// frames apart. The handlers are declared last and so go before the sink and the root.
class DeviceHandlerTest : public ::testing::Test {
protected:
    DeviceHandlerTest() : sink(&root) {
        g_now = 1000.0;
        root.addCommandTarget(&sink);
        // Asks the root to keep these commands, so that tests can read them back with executed().
        root.keepExecuted<CameraFirstFrameTimeCmd>();
        video.SetName("Video");
        video.SetTimeSource(&testNow);
        video.SetMonotonicTimeSource(&testMonotonic);
        video.SetAllocator(&sink, 3);
        audio.SetName("Audio");
        audio.SetTimeSource(&testNow);
        audio.SetMonotonicTimeSource(&testMonotonic);
        audio.SetAllocator(&sink, 4);
    }
    // Stopping takes the ids out of the static registration, which would otherwise carry over into
    // the next test.
    ~DeviceHandlerTest() override {
        video.Stop();
        audio.Stop();
        root.removeCommandTarget(&sink);
    }

    // A YUYV picture of w x h whose row k is filled with byte k.
    static std::vector<uint8_t> rows(int w, int h) {
        std::vector<uint8_t> bytes(size_t(w) * 2 * size_t(h));
        for (int k = 0; k < h; ++k)
            std::fill_n(bytes.begin() + ptrdiff_t(k) * w * 2, w * 2, uint8_t(k));
        return bytes;
    }
    // Follows the order of a real delivery: ProcessCallback first, because it counts the buffer
    // and sets the offset that the stamp of the frame callback relies on.
    void feedVideo(double deviceTime, const std::vector<uint8_t>& bytes, int w, int h) {
        video.ProcessCallback(deviceTime);
        video.ProcessVideoFrameCallback(deviceTime, int(bytes.size()), bytes.data(), w, h, VideoFrame::YUVS422, w * 2,
                                        false, nullptr);
    }

    RecordingRoot root;
    CaptureRecordingSink sink;
    DeviceCallbackHandlerVideo video;
    DeviceCallbackHandlerAudio audio;
};

TEST_F(DeviceHandlerTest, NegativeDeviceTimesAreNotCountedAndGetTimeMinusOne) {
    video.Start(1);
    video.InitForCaptureCard();
    const std::vector<uint8_t> picture = rows(4, 2);
    for (double t : {-5.0, 10.0, 20.0})
        feedVideo(t, picture, 4, 2);
    // The negative time is neither counted nor used for the offset. The first counted buffer, 10
    // at program time 1000, gives offset 990, so device time 20 becomes 1010.
    EXPECT_EQ(video.bufferCount(), 2);
    ASSERT_EQ(sink.count(), 3u);
    EXPECT_EQ(sink.video(0).id, 0);
    EXPECT_EQ(sink.video(0).time, -1.0);
    EXPECT_EQ(sink.video(1).id, 1);
    EXPECT_EQ(sink.video(2).id, 2);
    EXPECT_EQ(sink.video(2).time, 20.0 + (1000.0 - 10.0));
    EXPECT_EQ(sink.video(2).sourceKind, VideoFrame::DeviceSource);
    EXPECT_EQ(sink.video(2).sourceId, 3);

    // The PC timer takes the stamp from program time, so a negative device time no longer matters.
    video.SetTimestampMethod(PcTimer);
    feedVideo(-5.0, picture, 4, 2);
    EXPECT_EQ(sink.video(3).time, 1000.0);
}

TEST_F(DeviceHandlerTest, HandlersOfOneIdShareTheOffsetOfTheFirstBuffer) {
    video.Start(7);
    audio.Start(7);
    EXPECT_EQ(DeviceCallbackHandler::startedUnder(7), 2);
    g_now = 5000.0;
    video.ProcessCallback(100.0);
    g_now = 6000.0;
    audio.ProcessCallback(300.0);
    EXPECT_EQ(video.startOffset(), 4900.0);
    // The second handler copies the offset of the first, 5000 - 100 = 4900. On its own it would
    // have computed 6000 - 300 = 5700, and sound and picture would be 800 ms apart.
    EXPECT_EQ(audio.startOffset(), 4900.0);
    const std::vector<CameraFirstFrameTimeCmd> announced = root.executed<CameraFirstFrameTimeCmd>();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].startOffset, 4900.0);
    EXPECT_EQ(announced[0].firstFrameTime, 5000.0);
    EXPECT_EQ(root.logCount("Device(7) Start Device Time Apply 4900.00"), 1);
    EXPECT_EQ(root.logCount("Audio::SampleCB Starting time Copy 4900.00"), 1);

    // A second Start without Stop does not count the handler twice.
    audio.Start(7);
    EXPECT_EQ(DeviceCallbackHandler::startedUnder(7), 2);
    video.Stop();
    audio.Stop();
    EXPECT_EQ(DeviceCallbackHandler::startedUnder(7), 0);
    // Two handlers stopped but one line was written: the id is removed when its last handler
    // stops.
    EXPECT_EQ(root.logCount("Device(7) Stop remove"), 1);
}

TEST_F(DeviceHandlerTest, AFirstBufferOfAnUnregisteredIdUsesOffsetZeroAndStillAnnounces) {
    // There was no Start, so the handler still has id -1 and finds no shared entry to take an
    // offset from.
    video.ProcessCallback(10.0);
    EXPECT_EQ(video.startOffset(), 0.0);
    EXPECT_EQ(root.logCount("Device(-1) Start Device Time Error no device"), 1);
    EXPECT_EQ(root.executed<CameraFirstFrameTimeCmd>().size(), 1u);
    video.Stop(); // not started: nothing
    EXPECT_EQ(root.logCount("Stop Error no device"), 0);
}

TEST_F(DeviceHandlerTest, DriftSwitchesTheMethodAtTheHundredAndFirstExcess) {
    struct Case {
        // How far the stamp lies ahead of program time, in ms. 2100 passes the first limit and
        // leads to Mixed, 3000 reaches the second and leads to PcTimer, and 1900 stays below both.
        double ahead;
        int methodAfter;
        int notices;
        int level1Lines;
        int level2Lines;
    } cases[] = {
        {2100.0, Mixed, 1, 4, 0},
        {3000.0, PcTimer, 1, 4, 4},
        {1900.0, DeviceClock, 0, 0, 0},
    };
    for (const Case& c : cases) {
        root.clearRecords();
        // Counted as differences, so lines from earlier cases do not add up. The two search texts
        // do not overlap: a line of one kind is not found by the other.
        const int level1Before = root.logCount("Device timestamp huge video difference");
        const int level2Before = root.logCount("to huge video difference");
        video.Start(1);
        video.InitForCaptureCard();
        video.ProcessCallback(0.0);        // offset 1000: device time 0 is program time 1000
        for (int k = 0; k < 101; ++k) {
            EXPECT_EQ(video.timestampMethod(), DeviceClock) << c.ahead << " at " << k;
            g_now = 1000.0 + k;
            // With offset 1000 the stamp is 1000 + k + ahead while program time is 1000 + k, so
            // the difference stays at exactly ahead. The check at the top of the loop shows that
            // 100 excesses do not switch yet.
            video.ProcessTiming(k + c.ahead);
        }
        EXPECT_EQ(video.timestampMethod(), c.methodAfter) << c.ahead;
        EXPECT_EQ(root.postedCount(DeviceAsyncDetectNotifyCmd::kTypeId), c.notices) << c.ahead;
        EXPECT_EQ(root.logCount("Device timestamp huge video difference") - level1Before, c.level1Lines) << c.ahead;
        EXPECT_EQ(root.logCount("to huge video difference") - level2Before, c.level2Lines) << c.ahead;
        if (c.notices) {
            EXPECT_EQ(root.postedOf<DeviceAsyncDetectNotifyCmd>()[0].difference, c.ahead);
        }
        video.Stop();
        // The next case's first buffer must again meet program time 1000, or its offset would not
        // be 1000.
        g_now = 1000.0;
    }
}

// Buffers of a sound device clock, captured every `period` ms from program time 1000 and read 2 to
// 4 ms later, except while the reader stalls: what was captured meanwhile is read 1 ms apart at the
// stall's end, as a starved capture thread catches up on its backlog.
struct TimedRead {
    // What the device clock says, the program time of the read, and the program time of the
    // capture. A test feeds the first two and uses the third to judge the stamps.
    double device;
    double arrival;
    double captured;
};
struct ReaderStall {
    double from, to;
};
std::vector<TimedRead> timedReads(double period, double seconds, const std::vector<ReaderStall>& stalls) {
    std::vector<TimedRead> reads;
    double previous = 0.0;
    for (int k = 0; k * period < seconds * 1000.0; ++k) {
        const double captured = 1000.0 + k * period;
        double arrival = captured + 2.0 + k % 3;
        for (const ReaderStall& stall : stalls) {
            // With 10 ms buffers and a stall from 10000 to 13000, the buffer captured at 10000
            // would arrive at 10002 and is moved to 13000; the next, due at 10013, is read at
            // 13001.
            if (arrival >= stall.from && arrival < stall.to)
                arrival = std::max(stall.to, previous + 1.0);
        }
        // The device clock has its own zero point, 123 at the first capture. Read at 1002 without
        // a stall, this gives offset 879, so a later stamp of device time plus 879 lies 2 ms after
        // the capture.
        reads.push_back({k * period + 123.0, arrival, captured});
        previous = arrival;
    }
    return reads;
}

TEST_F(DeviceHandlerTest, LateReadsKeepTheStampsOfTheirCapture) {
    std::vector<ReaderStall> everyThreeSeconds;
    for (double at = 3000.0; at < 60000.0; at += 3000.0)
        everyThreeSeconds.push_back({at, at + 570.0});
    // The stall 10 ms in makes the first read late.
    struct Case {
        const char* name;
        double period;
        std::vector<ReaderStall> stalls;
        bool onProgramClock; // the device gives the capture times themselves
    } cases[] = {
        {"pictures, 570 ms stalls every 3 s", 1000.0 / 30, everyThreeSeconds, false},
        {"sound, one stall of 3 s", 10.0, {{10000.0, 13000.0}}, false},
        {"capture times, late first read and 570 ms stalls", 1000.0 / 30, everyThreeSeconds, true},
    };
    // The first buffer, due at 1002, falls into this stall and is read at 1300, which makes
    // firstLate 300.
    cases[2].stalls.push_back({1000.0, 1300.0});
    for (const Case& c : cases) {
        for (const char* method : {"1", "2", "5"}) {
            for (DeviceCallbackHandler* handler : {static_cast<DeviceCallbackHandler*>(&video),
                                                   static_cast<DeviceCallbackHandler*>(&audio)}) {
                SCOPED_TRACE(std::string(c.name) + ", method " + method + ", " + handler->name());
                root.clearRecords();
                // The method comes from the root's setting here and not from SetTimestampMethod,
                // so it has to be in place before Start. The check after the run expects it
                // unchanged, since late reads must not count as a clock fault.
                root.setGlobal("device_timestamp_method", method);
                handler->Start(11);
                handler->SetCapturedOnProgramClock(c.onProgramClock);
                const int before = std::atoi(method);
                // Capture times are taken as they are; a device's own clock is placed where the
                // first read put it, 2 ms after its capture (1, the device clock, does so always).
                const bool exact = c.onProgramClock && before != DeviceClock;
                const std::vector<TimedRead> reads = timedReads(c.period, 60.0, c.stalls);
                const double firstLate = reads[0].arrival - reads[0].captured;
                double worst = 0.0;
                double worstAt = 0.0;
                for (TimedRead read : reads) {
                    if (c.onProgramClock)
                        read.device = read.captured + 5000.0; // the monotonic clock, 5 s ahead
                    g_now = read.arrival;
                    handler->ProcessCallback(read.device);
                    // Three cases: exact capture times; the device clock method fed with capture
                    // times, which carries the late first read along, 1300 - 6000 = -4700 and so
                    // 300 ms after each capture; and a device's own clock at 2 ms.
                    const double expected = read.captured + (exact ? 0.0 : c.onProgramClock ? firstLate : 2.0);
                    const double off = std::fabs(handler->ProcessTiming(read.device) - expected);
                    // Keeping the worst deviation gives one message per run instead of one for
                    // each wrong buffer.
                    if (off > worst) {
                        worst = off;
                        worstAt = read.captured;
                    }
                }
                EXPECT_LT(worst, 1e-6) << "ms off, at the picture captured at " << worstAt;
                EXPECT_EQ(handler->timestampMethod(), before);
                EXPECT_EQ(root.logCount("error detected"), 0);
                EXPECT_EQ(root.logCount("huge video difference"), 0);
                handler->Stop();
            }
        }
    }
}

TEST_F(DeviceHandlerTest, ALossThatEveryReadShowsIsFollowedOnce) {
    // 10 ms of sound a buffer; 5 s in, the device loses 300 ms and its count goes on from where it
    // was. The stamps hold to the count until three windows of reads all show the loss.
    audio.Start(6);
    std::vector<TimedRead> reads = timedReads(10.0, 20.0, {});
    // Thirty buffers vanish, and those after the gap are counted on without a jump: the one
    // captured at 5990 has device time 5113 and the one at 6300 has 5123.
    std::erase_if(reads, [](const TimedRead& read) { return read.captured >= 6000.0 && read.captured < 6300.0; });
    for (TimedRead& read : reads) {
        if (read.captured >= 6300.0)
            read.device -= 300.0;
    }
    double lastEarly = 0.0;
    for (const TimedRead& read : reads) {
        g_now = read.arrival;
        audio.ProcessCallback(read.device);
        const double t = audio.ProcessTiming(read.device);
        // Between the loss and 10000 the moment of the correction is left open. Outside that span
        // the stamp must be 2 ms after the capture, as before the loss.
        if (read.captured < 6000.0 || read.captured > 10000.0) {
            EXPECT_NEAR(t, read.captured + 2.0, 1e-6) << read.captured;
        }
        // Still on the old count: the buffer captured at 6300 gets 5123 + 879 = 6002, which is 298
        // ms before its capture. The last such buffer must lie beyond 8000, so the handler has not
        // followed the loss too early.
        if (std::fabs(t - (read.captured - 298.0)) < 1e-6)
            lastEarly = read.captured;
    }
    EXPECT_GT(lastEarly, 8000.0);
    EXPECT_EQ(root.logCount("the device clock went on 300.00 ms later"), 1);
    EXPECT_EQ(audio.timestampMethod(), Mixed);
}

TEST_F(DeviceHandlerTest, ASoundServerThatHandsOverInAdvanceKeepsTheSampleCount) {
    // A source that makes two seconds at a time and hands them over at once (a sound server's
    // sine source): its stamps keep to the count from the first buffer on, ahead of the arrivals.
    audio.SetBurstyDelivery(true);
    audio.Start(6);
    for (double device = 0; device < 20000; device += 20) {
        // A hundred buffers share one arrival time. The one at device time 1980 arrives at 1000
        // and is stamped 2980, almost two seconds ahead.
        g_now = 1000.0 + std::floor(device / 2000.0) * 2000.0;
        audio.ProcessCallback(device);
        ASSERT_DOUBLE_EQ(audio.ProcessTiming(device), 1000.0 + device) << device;
    }
    EXPECT_EQ(root.logCount("error detected"), 0);
}

TEST_F(DeviceHandlerTest, AClockFaultSwitchesTheMethodOneStepWithItsLogLine) {
    // 30 pictures a second read promptly; the device clock is wrong from the start or from 5 s on.
    struct Case {
        const char* name;
        // Maps the true time since the start to what the faulty clock shows.
        double (*device)(double sinceStart);
        const char* line;
        // At 1 % the clock is only 200 ms off after 20 s, far below the 1900 ms that the drift
        // test lets pass, so the rate has to be noticed by itself. The step back is logged as
        // 466.67 because one picture period of 33.33 ms passed meanwhile: from 4966.67 to 4500.
        double firstBy; // the switch comes before this much time since the start
    } cases[] = {
        {"1 % fast", [](double ms) { return ms * 1.01; }, "the device clock runs 1.00 % fast", 20000.0},
        {"1 % slow", [](double ms) { return ms * 0.99; }, "the device clock runs 1.00 % slow", 20000.0},
        {"back 500 ms", [](double ms) { return ms < 5000.0 ? ms : ms - 500.0; }, "the device clock went back 466.67 ms",
         5034.0},
        {"stands still", [](double ms) { return std::min(ms, 5000.0); }, "the device clock stood still for 10",
         6100.0},
    };
    for (const Case& c : cases) {
        for (int method : {int(Mixed), int(DeviceClock)}) {
            // One step at a time: the device clock falls back to Mixed, and Mixed to the PC timer.
            const int next = method == Mixed ? PcTimer : Mixed;
            SCOPED_TRACE(std::string(c.name) + " from method " + std::to_string(method));
            root.clearRecords();
            video.Start(12);
            video.SetTimestampMethod(method);
            double switchedAt = -1.0;
            for (const TimedRead& read : timedReads(1000.0 / 30, 40.0, {})) {
                const double device = c.device(read.captured - 1000.0);
                g_now = read.arrival;
                video.ProcessCallback(device);
                video.ProcessTiming(device);
                // Only the first switch is examined. A run that began on the device clock may meet
                // the same fault again under Mixed and switch once more.
                if (switchedAt < 0 && video.timestampMethod() != method) {
                    switchedAt = read.captured - 1000.0;
                    EXPECT_EQ(video.timestampMethod(), next);
                }
            }
            // The start value of -1 survives when no switch happened, and fails here.
            EXPECT_GE(switchedAt, 0.0);
            EXPECT_LT(switchedAt, c.firstBy);
            const std::string nextName = next == Mixed ? "Mixed" : "PC timer";
            EXPECT_GE(root.logCount(std::string("Video timestamps error detected (") + c.line), 1);
            EXPECT_GE(root.logCount("), switch to " + nextName + " timestamping"), 1);
            video.Stop();
        }
    }
}

TEST_F(DeviceHandlerTest, BuildPathsOfTheVideoFrame) {
    video.Start(1);
    video.SetTimestampMethod(PcTimer);

    // A second picture of 720 x 240 at 1440 bytes a row goes below the first, both flipped.
    const std::vector<uint8_t> top = rows(720, 240);
    std::vector<uint8_t> bottom = rows(720, 240);
    // Adding 100 tells the second picture's rows from the first's. The sum wraps in a byte, 239 +
    // 100 becoming 83, which is why the check below casts as well.
    for (uint8_t& b : bottom)
        b = uint8_t(b + 100);
    video.ProcessVideoFrameCallback(0, int(top.size()), top.data(), 720, 240, VideoFrame::YUVS422, 1440, true,
                                    bottom.data());
    ASSERT_EQ(sink.count(), 1u);
    VideoFrame& stacked = sink.video(0);
    // 1440 bytes a row times 480 rows; the second picture begins at byte 345600.
    EXPECT_EQ(stacked.length, 691200u);
    EXPECT_EQ(stacked.height, 480);
    EXPECT_EQ(stacked.packing, ChannelsPacking::StackedPair);
    EXPECT_EQ(uint8_t(stacked.data[0]), 239);                       // top picture's last row first
    EXPECT_EQ(uint8_t(stacked.data[size_t(240) * 1440]), uint8_t(100 + 239)); // then the second's

    // Rows beyond the size, a null buffer or a second picture too short: an all-zero RGB32 picture.
    video.ProcessVideoFrameCallback(0, 100, top.data(), 64, 48, VideoFrame::YUVS422, 128, false, nullptr);
    video.ProcessVideoFrameCallback(0, 0, nullptr, 64, 48, VideoFrame::YUVS422, 128, false, nullptr);
    // The last argument is the size of the second buffer: 1000 bytes where 345600 are needed.
    video.ProcessVideoFrameCallback(0, int(top.size()), top.data(), 720, 240, VideoFrame::YUVS422, 1440, false,
                                    bottom.data(), 1000);
    for (size_t i : {1u, 2u, 3u}) {
        VideoFrame& black = sink.video(i);
        EXPECT_EQ(black.format, VideoFrame::RGB32) << i;
        EXPECT_EQ(black.bytesPerLine, black.width * 4) << i;
        EXPECT_TRUE(std::all_of(black.data, black.data + black.length, [](char c) { return c == 0; })) << i;
    }
    EXPECT_EQ(sink.video(1).length, 64u * 4 * 48);

    // With a black picture set it is sent instead, whatever the buffer's size.
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::red);
    video.SetBlackFrame(&picture);
    video.ProcessVideoFrameCallback(0, 10, top.data(), 1920, 1080, VideoFrame::YUVS422, 3840, false, nullptr);
    EXPECT_EQ(sink.video(4).width, 32);
    EXPECT_EQ(sink.video(4).format, VideoFrame::RGB32);
    EXPECT_TRUE(sink.video(4).generated);

    // Planar 4:2:0 is copied as it came.
    const std::vector<uint8_t> planar(640 * 480 * 3 / 2, 9);
    video.ProcessVideoFrameCallback(0, int(planar.size()), planar.data(), 640, 480, VideoFrame::YUV12, 640, false,
                                    nullptr);
    EXPECT_EQ(sink.video(5).length, planar.size());
    EXPECT_EQ(sink.video(5).aspectClass, 0);

    // Skipped frames give nothing; no target gives nothing.
    video.SetSkipFrames(2);
    for (int i = 0; i < 2; ++i)
        video.ProcessVideoFrameCallback(0, int(planar.size()), planar.data(), 640, 480, VideoFrame::YUV12, 640, false,
                                        nullptr);
    video.SetAllocator(nullptr, 0);
    video.ProcessVideoFrameCallback(0, int(planar.size()), planar.data(), 640, 480, VideoFrame::YUV12, 640, false,
                                    nullptr);
    EXPECT_EQ(sink.count(), 6u);
}

TEST_F(DeviceHandlerTest, AspectClassesOfCommonSizes) {
    video.Start(1);
    struct Case {
        int w, h, aspect;
    } cases[] = {{640, 480, 1}, {1280, 720, 2}, {1920, 1088, 0}, {720, 480, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = rows(c.w, c.h);
        feedVideo(1.0, bytes, c.w, c.h);
        EXPECT_EQ(sink.video(sink.count() - 1).aspectClass, c.aspect) << c.w << "x" << c.h;
    }
}

TEST_F(DeviceHandlerTest, AudioKeepsTwoChannelsWhenAskedAndLabelsTheFrame) {
    audio.Start(2);
    audio.SetTimestampMethod(PcTimer);
    audio.EnableChannelsDrop(true);
    // Volume is given in thousandths, so 500 becomes gain 0.5. Gain and mute only label the frame:
    // the samples checked at the end still have the values they came in with.
    audio.SetAudioVolume(500, true);
    struct Case {
        SampleFormat format;
        // The two wanted channels are numbered from 1. In the first row 4096 bytes of 8 channels
        // at 2 bytes are 256 sample frames, and keeping two channels leaves 256 * 4 = 1024 bytes.
        // In the third row channel 9 does not exist among 4, so the buffer passes whole.
        int channels, bytes, first, second;
        int outChannels, outBytes;
        int64_t samples;
    } cases[] = {
        {SampleFormat::Int16Le, 8, 4096, 3, 4, 2, 1024, 256},
        {SampleFormat::Int24Le, 4, 1200, 1, 4, 2, 600, 100},
        {SampleFormat::Int16Le, 4, 1200, 3, 9, 4, 1200, 150},
        {SampleFormat::Int16Le, 2, 4000, 0, 0, 2, 4000, 1000},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples(size_t(c.bytes) / 2);
        // Each sample holds its own index, so a kept value shows which position it was taken from.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(i);
        audio.SetRequiredChannels(c.first, c.second);
        audio.ProcessAudioFrameCallback(0.0, c.bytes, samples.data(), c.channels, c.format, 48000);
        AudioFrame& frame = sink.audio(sink.count() - 1);
        EXPECT_EQ(frame.channels, c.outChannels) << c.channels << " " << c.first << "," << c.second;
        EXPECT_EQ(frame.length, uint32_t(c.outBytes));
        EXPECT_EQ(frame.sampleCount, c.samples);
        EXPECT_EQ(frame.gain, 0.5);
        EXPECT_TRUE(frame.mute);
        EXPECT_EQ(frame.sourceId, 4);
        EXPECT_EQ(frame.sampleRate, 48000);
    }
    const auto* picked = reinterpret_cast<const int16_t*>(sink.audio(0).data);
    for (int k : {0, 1, 255}) {
        // Wanted channels 3 and 4 sit at positions 2 and 3 of each group of 8; for k = 255 these
        // are samples 2042 and 2043.
        EXPECT_EQ(picked[2 * k], 8 * k + 2);
        EXPECT_EQ(picked[2 * k + 1], 8 * k + 3);
    }
}

TEST_F(DeviceHandlerTest, ImpossibleAudioBuffersAreRefused) {
    audio.Start(2);
    const std::vector<uint8_t> bytes(64);
    audio.ProcessAudioFrameCallback(0.0, 64, bytes.data(), 0, SampleFormat::Int16Le, 48000);
    // Three bytes are no whole sample frame, which takes 4 with two 16-bit channels.
    audio.ProcessAudioFrameCallback(0.0, 3, bytes.data(), 2, SampleFormat::Int16Le, 48000);
    audio.ProcessAudioFrameCallback(0.0, 64, nullptr, 2, SampleFormat::Int16Le, 48000);
    audio.ProcessAudioFrameCallback(0.0, 64, bytes.data(), 2, SampleFormat(42), 48000);
    audio.ProcessAudioFrameCallback(0.0, 64, bytes.data(), 2, SampleFormat::Invalid, 48000);
    EXPECT_EQ(sink.count(), 0u);
    // Five refusals write one line, so a device that keeps sending bad buffers does not flood the
    // log.
    EXPECT_EQ(root.logCount("Audio: audio buffer refused"), 1);
}

TEST_F(DeviceHandlerTest, AlignmentHoldsAudioUntilVideoPublishesAndDropsItAtRestart) {
    const std::vector<uint8_t> samples(400);
    audio.Start(3);
    audio.SetTimestampMethod(PcTimer);
    audio.ApplyOspreySync();
    for (int i = 0; i < 3; ++i)
        audio.ProcessAudioFrameCallback(100.0, 400, samples.data(), 2, SampleFormat::Int16Le, 48000);
    // No video time has been published yet, so the audio waits inside the handler.
    EXPECT_EQ(sink.count(), 0u);
    audio.Start(3); // held frames of the earlier run go
    EXPECT_EQ(audio.heldFrames(), 0u);
    audio.ApplyOspreySync();
    audio.SetTimestampMethod(PcTimer);
    audio.ProcessAudioFrameCallback(100.0, 400, samples.data(), 2, SampleFormat::Int16Le, 48000);
    audio.ProcessAudioFrameCallback(100.0, 400, samples.data(), 2, SampleFormat::Int16Le, 48000);

    video.Start(4);
    video.ApplyOspreySync();
    const std::vector<uint8_t> picture = rows(4, 2);
    feedVideo(50.0, picture, 4, 2); // publishes 1000 - 50
    // The value is static and reaches the audio handler although the two were started under
    // different ids.
    EXPECT_EQ(DeviceCallbackHandler::m_current_video_ts.load(), 950.0);

    audio.ProcessAudioFrameCallback(100.0, 400, samples.data(), 2, SampleFormat::Int16Le, 48000);
    // The two held frames went out shifted by 950 - (1000 - 100) = 50; the third is held.
    ASSERT_EQ(sink.count(), 3u);
    EXPECT_EQ(sink.audio(1).time, 1050.0);
    EXPECT_EQ(sink.audio(2).time, 1050.0);
    EXPECT_EQ(audio.heldFrames(), 1u);
    // Audio has used up the published time, and -1 stands for none; the frame just held waits for
    // the next picture.
    EXPECT_EQ(DeviceCallbackHandler::m_current_video_ts.load(), -1.0);
}

// A root with packet memory of its own, so that a buffer's allocator tells which root served it.
class PooledRoot : public RecordingRoot {
public:
    PacketMemoryAllocator* packetMemory() override { return &pool; }
    PacketMemoryAllocator pool;
};

TEST(DeviceHandlerPacketMemory, FramesComeFromThePoolOfTheRootFoundAtTheirStart) {
    PooledRoot first;
    PooledRoot second;
    // Declared after both roots, so its frames are released while the pools they came from still
    // exist.
    CaptureRecordingSink sink(&first);
    DeviceCallbackHandlerAudio audio;
    audio.SetTimeSource(&testNow);
    audio.SetAllocator(&sink, 1);
    const std::vector<int16_t> samples(64);
    // Sends one buffer and reports the pool that the newest frame in the sink came from.
    auto poolOfNextFrame = [&] {
        audio.ProcessAudioFrameCallback(0.0, 128, samples.data(), 2, SampleFormat::Int16Le, 48000);
        return sink.count() ? sink.audio(sink.count() - 1).allocator : nullptr;
    };
    EXPECT_EQ(poolOfNextFrame(), &first.pool); // never started
    audio.Start(5);
    EXPECT_EQ(poolOfNextFrame(), &first.pool);
    audio.Stop();
    // The sink still belongs to the first root, so from here on the frame's pool shows that the
    // root set on the handler goes before the one reached through the target.
    audio.SetRoot(&second);
    EXPECT_EQ(poolOfNextFrame(), &second.pool); // between runs
    audio.Start(5);
    EXPECT_EQ(poolOfNextFrame(), &second.pool); // the next run's root, not the last one's
    audio.Stop();
}

// The program's packet memory counts what capture audio holds, so its figure and its limit see it.
TEST(DeviceHandlerPacketMemory, TheProgramsPacketMemoryCountsCaptureAudioWhileItIsHeld) {
    class CountingRoot : public RecordingRoot {
    public:
        PacketMemoryAllocator* packetMemory() override { return &memory; }
        GlobalMemoryAllocator memory;
    } root;
    CaptureRecordingSink sink(&root);
    DeviceCallbackHandlerAudio audio;
    audio.SetTimeSource(&testNow);
    audio.SetAllocator(&sink, 1);
    audio.Start(6);
    const int64_t before = root.memory.TotalAllocMemory();
    const std::vector<int16_t> samples(1920); // 20 ms of 48 kHz stereo
    audio.ProcessAudioFrameCallback(0.0, int(samples.size() * 2), samples.data(), 2, SampleFormat::Int16Le, 48000);
    ASSERT_EQ(sink.count(), 1u);
    // The sink still holds the frame, so its 3840 bytes must show in the figure. The allocator may
    // count more than the samples, hence no exact comparison.
    EXPECT_GE(root.memory.TotalAllocMemory() - before, int64_t(samples.size() * 2));
    audio.Stop();
}

// Two handlers of one device id fed on two threads, as a device's audio and video are.
TEST(DeviceHandlerThreads, TwoHandlersOfOneIdOnTwoThreads) {
    RecordingRoot root;
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    // The two threads compete for the first buffer once in a round, so new handlers are made
    // twenty times to repeat that moment.
    for (int round = 0; round < 20; ++round) {
        DeviceCallbackHandlerVideo video;
        DeviceCallbackHandlerAudio audio;
        video.SetAllocator(&sink, 0);
        audio.SetAllocator(&sink, 1);
        video.Start(9);
        audio.Start(9);
        std::vector<uint8_t> picture(64 * 2 * 4);
        std::vector<uint8_t> samples(256);
        std::thread a([&] {
            for (int i = 0; i < 50; ++i) {
                video.ProcessCallback(10.0 + i);
                video.ProcessVideoFrameCallback(10.0 + i, int(picture.size()), picture.data(), 64, 4,
                                                VideoFrame::YUVS422, 128, false, nullptr);
            }
        });
        std::thread b([&] {
            for (int i = 0; i < 50; ++i) {
                audio.ProcessCallback(10.0 + i);
                audio.ProcessAudioFrameCallback(10.0 + i, int(samples.size()), samples.data(), 2,
                                                SampleFormat::Int16Le, 48000);
            }
        });
        // Both threads must have ended before the offsets are compared and the handlers stopped.
        a.join();
        b.join();
        // Whichever thread came first set the offset and the other copied it; two offsets computed
        // separately from the running clock could differ.
        EXPECT_EQ(video.startOffset(), audio.startOffset());
        video.Stop();
        audio.Stop();
    }
    // Fifty pictures and fifty sound buffers a round, with none lost or delivered twice.
    EXPECT_EQ(sink.count(), 20u * 100u);
    EXPECT_EQ(DeviceCallbackHandler::startedUnder(9), 0);
    root.removeCommandTarget(&sink);
}

} // namespace
