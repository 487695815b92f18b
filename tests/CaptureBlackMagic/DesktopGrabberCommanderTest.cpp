/*
 * Drives a DesktopGrabberCommander with start, stop and tick packets and checks the pictures that
 * leave its output pin. The fixture replaces its surroundings: a factory supplies simulated
 * readers, a settable clock gives the time, and a sink at the end of the chain copies the fields
 * of what arrives. Capture rectangles and source starts go in through execCommand instead of
 * packets. Pictures come from ticks between a start and a stop, so the tests prepare settings and
 * reader flags before calling start().
 */
#include "CaptureBlackMagic/DesktopGrabberCommander.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "platform/screen/DesktopGrabberSimulated.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts in the same unit as the source time-out, so adding 30000 reaches the default limit
// without any waiting. It is atomic because the commander may read it from the ticking thread.
std::atomic<double> g_now{1000.0};
double now() {
    return g_now.load();
}

// What the source commander would receive on input 0.
class FrameSink : public CommandTarget {
public:
    explicit FrameSink(CommandTarget* parent) : CommandTarget(parent, "FrameSink") {}
    // Holds copies of the fields, because the frame itself is deleted before ReceivePacket
    // returns.
    struct Seen {
        int32_t id, width, height, bytesPerLine, format, sourceKind, sourceId, aspectClass;
        uint32_t length;
        double time;
        uint32_t firstPixel;
    };
    // The sink is the end of the chain and owns what it receives, so it deletes pictures and
    // commands alike.
    void ReceivePacket(Packet* packet, int) override {
        if (packet->kind == Packet::VideoFrameKind) {
            auto* f = static_cast<VideoFrame*>(packet);
            uint32_t first = 0;
            // Guards the four-byte copy; a shorter picture would leave first at 0.
            if (f->length >= 4)
                std::memcpy(&first, f->data, 4);
            frames.push_back({f->id, f->width, f->height, f->bytesPerLine, f->format, f->sourceKind, f->sourceId,
                              f->aspectClass, f->length, f->time, first});
        } else {
            ++commandPackets;
        }
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int pin) override { ReceivePacket(packet, pin); }
    std::vector<Seen> frames;
    int commandPackets = 0;
};

class DesktopGrabberCommanderTest : public ::testing::Test {
protected:
    // The reader factory runs when a reader is made, not here, so a test can still change
    // refuseReader and failReader before its start().
    DesktopGrabberCommanderTest() : desktop(&root, "DesktopGrabberCommander"), sink(&root) {
        setenv("OSTRIVANE_RESOURCES", root.folder().c_str(), 1);
        g_now = 1000.0;
        root.addCommandTarget(&desktop);
        desktop.ConnectTo(sink, DesktopGrabberCommander::kOutputPin, 0);
        desktop.setTimeSource(&now);
        desktop.setVirtualScreenSize(2560, 1024);
        // Ownership of the reader goes to the commander, while readers keeps a plain pointer for
        // inspection. The tests dereference just the newest entry.
        desktop.setGrabberFactory([this](bool cursor, const void* bits, int32_t w, int32_t h) {
            // Throwing from the factory imitates a machine where no reader can be made; the
            // commander has to survive it.
            if (refuseReader)
                throw std::runtime_error("no display here");
            auto reader = std::make_unique<DesktopGrabberSimulated>(cursor, bits, w, h);
            reader->setFailing(failReader);
            readers.push_back(reader.get());
            return reader;
        });
    }
    ~DesktopGrabberCommanderTest() override {
        // The sink is declared after the commander and is therefore destroyed first, so the link
        // between them is cut while both still exist.
        desktop.Disconnect(DesktopGrabberCommander::kOutputPin);
        root.removeCommandTarget(&desktop);
        unsetenv("OSTRIVANE_RESOURCES");
    }
    void packet(int code) { desktop.ReceiveCommandPacketTarget(new CommandPacket(code), 0); }
    void start() { packet(CommandPacket::Start); }
    void stop() { packet(CommandPacket::Stop); }
    void tick() { packet(CommandPacket::FrameTick); }
    void area(int32_t x, int32_t y, int32_t w, int32_t h) {
        CaptureAreaCmd cmd;
        cmd.left = x;
        cmd.top = y;
        cmd.width = w;
        cmd.height = h;
        desktop.execCommand(&cmd);
    }
    void startSource(int mask) {
        StartSourceCmd cmd;
        cmd.mask = mask;
        desktop.execCommand(&cmd);
    }

    // Declared first so that it is destroyed last: the commander and the sink are both built with
    // a pointer to it.
    RecordingRoot root;
    DesktopGrabberCommander desktop;
    FrameSink sink;
    std::vector<DesktopGrabberSimulated*> readers;
    bool refuseReader = false;
    bool failReader = false;
};

TEST_F(DesktopGrabberCommanderTest, PicturesCarryTheDesktopFieldsAndTheAspectClass) {
    struct Case {
        int32_t width, height, aspect;
    } cases[] = {{0, 0, 0},      {1024, 768, 1}, {1280, 720, 2},
                 {1280, 1024, 0}, {1366, 768, 2}, {1000, 740, 0}};
    // One start covers the whole table, so a new rectangle has to take effect in the middle of a
    // run.
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        sink.frames.clear();
        area(3, 5, c.width, c.height);
        // Moving the clock gives each case its own time, so the later check on f.time can't pass
        // on an old stamp.
        g_now = g_now + 33;
        tick();
        ASSERT_EQ(sink.frames.size(), 1u);
        const FrameSink::Seen& f = sink.frames[0];
        // Four bytes a pixel plus 256 more: 1024x768 gives 3145728 + 256 = 3145984, and the empty
        // area still gives 256.
        EXPECT_EQ(f.length, uint32_t(c.width) * uint32_t(c.height) * 4 + 256);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.bytesPerLine, 4 * c.width);
        EXPECT_EQ(f.aspectClass, c.aspect);
        EXPECT_EQ(f.format, VideoFrame::RGB32);
        EXPECT_EQ(f.sourceKind, VideoFrame::DesktopSource);
        EXPECT_EQ(f.sourceId, VideoFrame::kDesktopSourceId);
        EXPECT_EQ(f.time, g_now.load());
        // An empty area has no pixel to compare, although its 256 extra bytes make the sink fill
        // firstPixel.
        if (c.width > 0) {
            // The first pixel must be the one at the rectangle's left and top, which shows that
            // the offset reached the reader as well as the size.
            EXPECT_EQ(f.firstPixel, DesktopGrabberSimulated::patternAt(3, 5));
        }
    }
    // A picture of 0x0 counts as a delivered picture, not as a failed grab.
    EXPECT_EQ(root.logCount("Empty Desktop Frame"), 0);
}

// Sizes below 1 become 1 and 99999 becomes 1024, while 40 passes unchanged. With the switch off,
// the size is ignored and the image stays null.
TEST_F(DesktopGrabberCommanderTest, HighlightSizeIsClampedAndNeedsItsSwitch) {
    struct Case {
        const char* on;
        const char* size;
        int side; // 0: no highlight
    } cases[] = {{"true", "0", 1},     {"true", "-7", 1}, {"true", "40", 40},
                 {"true", "99999", 1024}, {"false", "40", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on) + " " + c.size);
        // Both settings are written before start(), and each case has its own start and stop so
        // that the image is made anew from them.
        root.setGlobal("g_highlightcursor", c.on);
        root.setGlobal("g_highlightsize", c.size);
        start();
        const QImage& image = desktop.highlightImage();
        EXPECT_EQ(image.isNull(), c.side == 0);
        if (c.side) {
            EXPECT_EQ(image.width(), c.side);
            EXPECT_EQ(image.height(), c.side);
            EXPECT_EQ(image.format(), QImage::Format_ARGB32);
            EXPECT_EQ(readers.back()->hasHighlight(), true);
        }
        stop();
    }
}

TEST_F(DesktopGrabberCommanderTest, ShippedHighlightIsTheTranslucentYellowDisc) {
    root.setGlobal("g_highlightcursor", "true");
    root.setGlobal("g_highlightsize", "48");
    start();
    const QImage& image = desktop.highlightImage();
    // Stops the test on a wrong size, since the pixel reads below rely on 24,24 being the centre.
    ASSERT_EQ(image.size(), QSize(48, 48));
    // The colour can be compared exactly because ARGB32 stores it without multiplying by alpha.
    // The corner lies outside the disc and must be fully transparent.
    EXPECT_EQ(image.pixel(24, 24), qRgba(255, 240, 0, 105));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// Error 11 once per broadcast, at the first tick more than the time-out after the last picture or
// StartSourceCmd, with or without a reader.
TEST_F(DesktopGrabberCommanderTest, NoPictureForLongerThanTheTimeOutReportsErrorElevenOnce) {
    int run = 0;
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "no reader" : "failing reader");
        refuseReader = refuse;
        root.clearRecords();
        area(0, 0, 64, 48);
        // The runs start at 5000 and 205000. The first one ends at 115001, so the clock never
        // steps back and the one-second hold on log lines from the first run is over before the
        // second.
        const double base = 5000.0 + 200000.0 * run++;
        g_now = base;
        start();
        if (!refuse) {
            tick(); // the reader works at first
            ASSERT_EQ(sink.frames.size(), 1u) << "one picture";
            sink.frames.clear();
            readers.back()->setFailing(true);
        }
        g_now = base + 20000;
        // Without this restart the limit would already have passed at base + 30000, and the quiet
        // tick at base + 50000 would fail.
        startSource(1); // a camera-only start still restarts the desktop's clock
        g_now = base + 20000 + 30000;
        tick(); // exactly the time-out: not yet
        EXPECT_TRUE(root.postedErrorCodes().empty());
        g_now = g_now + 1;
        // This tick is one past the limit and posts the error; the next one at the same time must
        // not post it again.
        tick();
        tick();
        // A minute later the error still isn't repeated, but the held-back log line is due again.
        g_now = g_now + 60000;
        tick();
        EXPECT_EQ(root.postedErrorCodes(), std::vector<int>{ERROR_DESKTOP_CAPTURE});
        EXPECT_TRUE(sink.frames.empty());
        // Four empty ticks, two lines: the repeats within a second are held back.
        EXPECT_EQ(root.logCount("DesktopGrabberCommander: Empty Desktop Frame"), 2 * run);
        stop();
    }
    // The factory's exception ends up in the log and doesn't leave start(). Only the refusing run
    // produces the line.
    EXPECT_EQ(root.logCount("DesktopGrabber: no display here"), 1);
}

TEST_F(DesktopGrabberCommanderTest, SourceTimeOutSettingIsWrittenWithItsDefault) {
    desktop.initialize();
    EXPECT_EQ(desktop.sourceTimeOut(), 30000);
    // The fallback of -1 would show a missing setting, so reading 30000 proves that initialize()
    // stored it.
    EXPECT_EQ(root.globalIntSetting("source_time_out", -1), 30000);
}

// Negative sizes become 0 and large ones stop at 2560x1024, while the position is kept as given,
// even at INT_MIN. The position doesn't shorten the size either: 2500,1000 still allows the full
// 2560x1024. The sizes 65536 + 8 and 65536 + 2 would come out as 8 and 2 if they were cut to 16
// bits.
TEST_F(DesktopGrabberCommanderTest, HostileCaptureAreasAreBoundedToTheVirtualScreen) {
    struct Case {
        int32_t x, y, w, h;
        int32_t expectW, expectH;
    } cases[] = {
        {10, 20, -5, -1, 0, 0},
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX, 2560, 1024},
        {-10, 0, 100, 50, 100, 50},
        {INT_MAX, INT_MIN, INT_MIN, 3000, 0, 1024},
        {2500, 1000, 65536 + 8, 65536 + 2, 2560, 1024},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        sink.frames.clear();
        area(c.x, c.y, c.w, c.h);
        const DesktopGrabberCommander::Area a = desktop.captureArea();
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.width, c.expectW);
        EXPECT_EQ(a.height, c.expectH);
        tick();
        ASSERT_EQ(sink.frames.size(), 1u);
        // Bounded areas still give a picture: 2560x1024 makes 10486016 bytes, and 0x1024 just the
        // 256 extra ones.
        EXPECT_EQ(sink.frames[0].length, uint32_t(c.expectW) * uint32_t(c.expectH) * 4 + 256);
    }
}

TEST_F(DesktopGrabberCommanderTest, EveryStartMakesANewReaderAndCountsFromZero) {
    area(0, 0, 16, 16);
    for (int run = 0; run < 2; ++run) {
        start();
        tick();
        tick();
        stop();
    }
    ASSERT_EQ(readers.size(), 2u);
    // The last reader is still held after the stop, and it is the one made by the second start.
    EXPECT_EQ(desktop.grabber(), readers.back());
    ASSERT_EQ(sink.frames.size(), 4u);
    std::vector<int32_t> ids;
    for (const auto& f : sink.frames)
        ids.push_back(f.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(sink.commandPackets, 4) << "starts and stops travel on";
    EXPECT_EQ(root.postedOf<ShowStartingProgressCmd>().size(), 2u);
    EXPECT_EQ(root.postedOf<ShowStoppingProgressCmd>().size(), 2u);
}

// No start has been sent, so the tick gives no picture and leaves one log line.
TEST_F(DesktopGrabberCommanderTest, TicksOutsideARunAreDropped) {
    tick();
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(root.logCount("INVALID call"), 1);
}

TEST_F(DesktopGrabberCommanderTest, PerformanceLogIsTruncatedAtEveryStartAndClosedWhenSwitchedOff) {
    const std::string path = root.folder() + "/PerfomanceDesktop.csv";
    auto read = [&] {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    area(0, 0, 8, 8);
    root.setGlobal("performance_log", "true");
    for (int run = 0; run < 2; ++run) {
        start();
        tick();
        stop();
    }
    // Two runs with one tick each must leave one header and one row, hence two line ends;
    // appending would leave more. The row starts with picture 0 and 8 * 8 * 4 + 256 = 512 bytes.
    const std::string written = read();
    EXPECT_EQ(written.rfind("Frame;Size;TimeSt;GetTime\n0;512;", 0), 0u) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
    root.setGlobal("performance_log", "false");
    start();
    tick();
    stop();
    // With the switch off, the start must not even truncate the file, so the text of the last
    // logged run remains.
    EXPECT_EQ(read(), written);
}

// Under ThreadSanitizer: the rectangle from the GUI thread and StartSourceCmd from the chain's
// thread while the clock thread ticks.
TEST_F(DesktopGrabberCommanderTest, RectangleAndSourceStartsFromOtherThreadsWhileTicking) {
    start();
    std::atomic<bool> done{false};
    std::thread clock([&] {
        for (int i = 0; i < 400; ++i)
            tick();
        // Ends both other loops, so they overlap with the ticks for as long as these last.
        done = true;
    });
    std::thread chain([&] {
        while (!done)
            startSource(2);
    });
    for (int i = 0; !done; ++i)
        area(i % 7, i % 5, 16 + i % 9, 8 + i % 3);
    clock.join();
    chain.join();
    stop();
    // The sink has no lock and is read after the joins. All 400 ticks must have given a picture,
    // however often the rectangle changed.
    ASSERT_EQ(sink.frames.size(), 400u);
    // Sizes vary between 16x8 and 24x10, so a length that disagrees with the picture's own width
    // and height would mean they came from different rectangles.
    for (const auto& f : sink.frames)
        EXPECT_EQ(f.length, uint32_t(f.width) * uint32_t(f.height) * 4 + 256);
}

} // namespace
