/*
 * Runs the X11 desktop reader against a real Xvfb server whose screen is known pixel for pixel.
 * The fixture starts the server and has an XDesktopPainter draw on it; grab() then reads a
 * rectangle and misfits() compares it with a function that gives the wanted colour at a global
 * position. Two tests bring in the FFmpeg tools, once as a second reader of the same screen and
 * once to interpret a dumped frame. The rest cover failures, where the reader must raise
 * std::runtime_error: a killed server, an unsuitable root and a display that cannot be opened.
 */
#include "platform/screen/DesktopGrabberX11.h"
#include "platform/screen/XDesktopPainter.h"
#include "support/peers/XvfbServer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<uint32_t>;
// The reader must set the top byte to 0xFF in black areas too, so plain 0 would be a misfit.
constexpr uint32_t kBlack = 0xFF000000u;

// Two monitors side by side on a 2560 x 1024 root: the right one is only 720 rows high.
const std::vector<XvfbServer::Monitor> kMonitors = {{0, 0, 1280, 1024}, {1280, 0, 1280, 720}};

// Right and bottom edges are exclusive: x = 1280 belongs to the right monitor alone. A point such
// as (1300, 800) lies on the root but on no monitor, because the right one ends at row 720.
bool onAMonitor(int32_t x, int32_t y) {
    for (const auto& m : kMonitors) {
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height)
            return true;
    }
    return false;
}

// What the reader must give at a global position, cursor and highlight left aside.
uint32_t desktopAt(int32_t x, int32_t y) {
    return onAMonitor(x, y) ? (XDesktopPainter::screenAt(x, y) | kBlack) : kBlack;
}

// Returns what the command printed; callers add 2>&1 so that error messages come back too. A
// non-zero exit appends a mark, so a command that fails without a word still differs from an
// expected empty output.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        if (pclose(pipe) != 0)
            out += "<failed>";
    }
    return out;
}

struct Rect {
    int32_t x, y, width, height;
};

// Compares a picture with what expected() says, pixel by pixel; answers the first misfits.
std::string misfits(const Picture& picture, const Rect& r, const std::function<uint32_t(int32_t, int32_t)>& expected,
                    int tolerance = 0) {
    std::string report;
    int count = 0;
    for (int32_t row = 0; row < r.height; ++row) {
        for (int32_t col = 0; col < r.width; ++col) {
            const uint32_t got = picture[size_t(row) * size_t(r.width) + size_t(col)];
            const uint32_t want = expected(r.x + col, r.y + row);
            // The top byte must match exactly; the tolerance applies to the three colour bytes,
            // where blending rounds.
            bool same = (got >> 24) == (want >> 24);
            for (int shift = 0; shift < 24 && same; shift += 8)
                same = std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= tolerance;
            // Counting goes on past the fifth misfit but printing stops, so a wholly wrong picture
            // gives a short report with the true total.
            if (!same && ++count <= 5) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d,%d): %08x, expected %08x; ", r.x + col, r.y + row, got, want);
                report += line;
            }
        }
    }
    // An empty string means that the pictures agree, which is what the tests compare with.
    return count ? std::to_string(count) + " misfits: " + report : std::string();
}

class DesktopGrabberX11Test : public ::testing::Test {
protected:
    // Starting is a method of its own so that a test can stop this server and start another with
    // extra arguments.
    void SetUp() override { startServer({}); }

    void startServer(const std::vector<std::string>& extra) {
        ASSERT_TRUE(xvfb.start(2560, 1024, kMonitors, extra)) << xvfb.error();
        painter = std::make_unique<XDesktopPainter>(xvfb.display());
        ASSERT_TRUE(painter->ok());
    }

    Picture grab(DesktopGrabberX11& reader, const Rect& r) {
        // The fill's top byte is 0x12 and the expected one is 0xFF, so a pixel that the reader
        // leaves unwritten shows up as a misfit.
        Picture picture(size_t(r.width) * size_t(r.height), 0x12345678u);
        reader.GetDesktopData(picture.data(), r.x, r.y, r.width, r.height);
        return picture;
    }

    // Declared before the painter and so destroyed after it: the painter closes its connection
    // while the server still runs.
    XvfbServer xvfb;
    std::unique_ptr<XDesktopPainter> painter;
};

TEST_F(DesktopGrabberX11Test, RectanglesGiveEachMonitorsPartInPlaceAndBlackElsewhere) {
    // Without a cursor or highlight the picture must be the bare desktop, so desktopAt serves as
    // the whole expectation.
    DesktopGrabberX11 reader(false, nullptr, 0, 0, xvfb.display().c_str());
    EXPECT_TRUE(reader.usesSharedMemory());
    const Rect rows[] = {
        {1200, 600, 200, 300}, // across both monitors; under the smaller one black
        {-10, 0, 100, 50},     // a 10-pixel black band on the left
        {180, 140, 160, 120},  // over the solid window
        {2500, 1000, 100, 40}, // partly below and right of the root
        {-300, -300, 100, 100}, // wholly outside
        {0, 0, 2560, 1024},    // the whole root
    };
    for (const Rect& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                     std::to_string(r.height));
        EXPECT_EQ(misfits(grab(reader, r), r, desktopAt), "");
    }
}

TEST_F(DesktopGrabberX11Test, WithoutSharedMemoryTheFallbackGivesTheSamePixels) {
    // The painter goes first because its connection belongs to the server about to stop;
    // startServer makes a new one on the new server.
    painter.reset();
    xvfb.stop();
    // The X server option -extension turns the named extension off, which forces the reader onto
    // its other path.
    startServer({"-extension", "MIT-SHM"});
    DesktopGrabberX11 reader(false, nullptr, 0, 0, xvfb.display().c_str());
    EXPECT_FALSE(reader.usesSharedMemory());
    for (const Rect& r : {Rect{1200, 600, 200, 300}, Rect{-10, 0, 100, 50}, Rect{100, 100, 40, 20}}) {
        SCOPED_TRACE(std::to_string(r.x));
        EXPECT_EQ(misfits(grab(reader, r), r, desktopAt), "");
    }
}

TEST_F(DesktopGrabberX11Test, CursorAndHighlightAreDrawnAroundThePointer) {
    // A highlight of 40 x 40 whose alpha and colour change across it, so that a misplaced or
    // flipped blend shows.
    std::vector<uint32_t> highlight(40 * 40);
    // Alpha grows by 6 a column, from 0 to 234, and green by 3 a row, from 0 to 117; red and blue
    // stay constant.
    for (int j = 0; j < 40; ++j) {
        for (int i = 0; i < 40; ++i)
            highlight[size_t(j) * 40 + size_t(i)] = (uint32_t(i * 6) << 24) | 0x2000F0u | (uint32_t(j * 3) << 8);
    }
    // Reference blend for a colour that is not premultiplied, rounded to nearest. At (481, 280)
    // with the corner at (480, 280) alpha is 6, so red 0x20 over the pattern's 225 gives (32 * 6 +
    // 225 * 249) / 255 = 220.46, hence 220.
    auto blended = [&](int32_t x, int32_t y, int32_t left, int32_t top) {
        const uint32_t base = desktopAt(x, y);
        if (x < left || y < top || x >= left + 40 || y >= top + 40)
            return base;
        const uint32_t h = highlight[size_t(y - top) * 40 + size_t(x - left)];
        const uint32_t a = h >> 24;
        uint32_t out = kBlack;
        for (int shift = 0; shift < 24; shift += 8) {
            const double v = (double((h >> shift) & 0xFF) * a + double((base >> shift) & 0xFF) * (255 - a)) / 255.0;
            out |= uint32_t(v + 0.5) << shift;
        }
        return out;
    };
    // Moves the position into the cursor image by way of the hot spot. For a pointer at (500, 300)
    // the square covers x 498 to 505 and y 297 to 304.
    auto cursorAt = [](int32_t x, int32_t y, int32_t mx, int32_t my) {
        const int32_t cx = x - (mx - XDesktopPainter::kHotX);
        const int32_t cy = y - (my - XDesktopPainter::kHotY);
        return cx >= 0 && cy >= 0 && cx < XDesktopPainter::kCursorSquare && cy < XDesktopPainter::kCursorSquare;
    };
    // The corner lies off the root's origin, so confusing global with picture coordinates would
    // shift the result.
    const Rect r{100, 100, 640, 480};
    ASSERT_TRUE(painter->movePointer(500, 300));

    {
        SCOPED_TRACE("highlight, no cursor: its corner at (380, 180) in the picture");
        DesktopGrabberX11 reader(false, highlight.data(), 40, 40, xvfb.display().c_str());
        EXPECT_EQ(misfits(grab(reader, r), r,
                          [&](int32_t x, int32_t y) { return blended(x, y, 100 + 380, 100 + 180); }, 1),
                  "");
    }
    {
        SCOPED_TRACE("cursor, no highlight: the square from the hot spot");
        DesktopGrabberX11 reader(true, nullptr, 0, 0, xvfb.display().c_str());
        EXPECT_EQ(misfits(grab(reader, r), r,
                          [&](int32_t x, int32_t y) {
                              return cursorAt(x, y, 500, 300) ? 0xFFFFFFFFu : desktopAt(x, y);
                          }),
                  "");
    }
    {
        SCOPED_TRACE("pointer outside the rectangle: only the highlight's reach shows");
        // The rectangle ends at x = 739. The cursor square starts at 753 and stays outside, while
        // the highlight starts at 735, so its first five columns fall in the picture.
        ASSERT_TRUE(painter->movePointer(755, 300));
        DesktopGrabberX11 reader(true, highlight.data(), 40, 40, xvfb.display().c_str());
        EXPECT_EQ(misfits(grab(reader, r), r,
                          [&](int32_t x, int32_t y) { return blended(x, y, 755 - 20, 300 - 20); }, 1),
                  "");
    }
}

TEST_F(DesktopGrabberX11Test, InsideOneMonitorThePictureIsWhatX11GrabReads) {
    QTemporaryDir folder;
    const Rect r{64, 32, 320, 240};
    const std::string raw = folder.path().toStdString() + "/x11grab.raw";
    // The mouse is left out to match a reader without a cursor. The bgr0 layout stores blue first,
    // which a little-endian uint32_t reads with red in bits 16 to 23, as the reader gives it.
    const std::string ffmpeg = "ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 320x240 -i " +
                               xvfb.display() + "+64,32 -frames:v 1 -f rawvideo -pix_fmt bgr0 -y " + raw + " 2>&1";
    ASSERT_EQ(run(ffmpeg), "") << "install the Debian package ffmpeg";
    std::ifstream in(raw, std::ios::binary);
    Picture theirs(size_t(r.width) * size_t(r.height));
    in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size() * 4));
    // A file shorter than 320 * 240 * 4 = 307200 bytes makes the read fail here, before any pixel
    // is compared.
    ASSERT_TRUE(in.good());

    DesktopGrabberX11 reader(false, nullptr, 0, 0, xvfb.display().c_str());
    const Picture ours = grab(reader, r);
    int different = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i] >> 24, 0xFFu);
        // The top byte is masked off because it is mere padding in bgr0; our own is checked just
        // above.
        different += (ours[i] & 0xFFFFFF) != (theirs[i] & 0xFFFFFF);
    }
    EXPECT_EQ(different, 0);
}

TEST_F(DesktopGrabberX11Test, DumpedFrameIsReadableRawVideo) {
    QTemporaryDir folder;
    const Rect r{1280, 0, 1280, 720};
    DesktopGrabberX11 reader(true, nullptr, 0, 0, xvfb.display().c_str());
    const Picture picture = grab(reader, r);
    const std::string raw = folder.path().toStdString() + "/desktop.raw";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffprobe opens it.
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                               std::streamsize(picture.size() * 4));
    // Raw video has no header, so the layout and size have to be given on the command line.
    EXPECT_EQ(run("ffprobe -v error -f rawvideo -pixel_format bgr0 -video_size 1280x720 -show_entries "
                  "stream=width,height,pix_fmt -of csv=p=0 " + raw + " 2>&1"),
              "1280,720,bgr0\n");
    // Left for a reviewer to look at.
    const std::string png = std::string(OSTRIVANE_BINARY_DIR) + "/desktop_frame.png";
    EXPECT_EQ(run("ffmpeg -loglevel error -f rawvideo -pixel_format bgr0 -video_size 1280x720 -i " + raw +
                  " -frames:v 1 -y " + png + " 2>&1"),
              "");
}

TEST_F(DesktopGrabberX11Test, ALostServerRaisesAndNeverEndsTheProgram) {
    DesktopGrabberX11 reader(true, nullptr, 0, 0, xvfb.display().c_str());
    const Rect r{0, 0, 64, 64};
    // A good read first shows that the connection worked, so the later errors come from the lost
    // server.
    EXPECT_EQ(misfits(grab(reader, r), r, desktopAt), "");
    // The painter must be gone before the kill: Xlib's default answer to a broken connection is to
    // end the process.
    painter.reset();
    xvfb.kill();
    // The second round checks that a reader that has already failed raises again.
    for (int i = 0; i < 2; ++i) {
        try {
            grab(reader, r);
            ADD_FAILURE() << "a read from a dead server succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("lost"), std::string::npos) << e.what();
        }
    }
}

TEST(DesktopGrabberX11Refusals, ARootVisualOtherThanTrueColorOf24Or32BitsIsRefused) {
    XvfbServer xvfb;
    // The depth has to be set before start(), which launches the server with it.
    xvfb.setDepth(16);
    ASSERT_TRUE(xvfb.start(640, 480, {{0, 0, 640, 480}})) << xvfb.error();
    try {
        DesktopGrabberX11 reader(false, nullptr, 0, 0, xvfb.display().c_str());
        ADD_FAILURE() << "made a reader on a 16-bit root";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("TrueColor"), std::string::npos) << e.what();
    }
}

TEST(DesktopGrabberX11Refusals, NoServerIsAnErrorWithTheReason) {
    EXPECT_THROW(DesktopGrabberX11(false, nullptr, 0, 0, ":987"), std::runtime_error);
    const char* saved = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer from getenv. It is put back at the
    // end so that later tests in this process still find their display.
    const std::string keep = saved ? saved : "";
    unsetenv("DISPLAY");
    try {
        DesktopGrabberX11 reader(false, nullptr, 0, 0);
        ADD_FAILURE() << "made a reader without DISPLAY";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("DISPLAY"), std::string::npos);
    }
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
}

} // namespace
