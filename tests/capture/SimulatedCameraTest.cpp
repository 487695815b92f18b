/*
 * Runs the simulated camera through the V4L2 back end and CaptureManager into a
 * CaptureRecordingSink, and checks the pictures that arrive there. SimulatedRig registers the back
 * end for as long as it lives, and captureInto performs one whole run from listing the device to
 * stopping. The camera burns a running number into each drawn picture; burnedNumber reads it back,
 * which shows whether pictures were lost, repeated or reordered. Other tests cover motion JPEG
 * decoding, repeated starts and stops with changing targets, and replay from a file.
 */
#include "capture/CaptureManager.h"
#include "capture/CaptureRecordingSink.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "support/root/RecordingRoot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Reads the number burned in at the picture's top left (white 5 x 7 digits of `scale` pixels).
int burnedNumber(const uint8_t* yuyv, int width, int height) {
    // One line per digit, with seven bytes for its rows from the top down; the five highest bits
    // of a byte are the columns from the left.
    static constexpr uint8_t kDigits[10][7] = {
        {0x70, 0x88, 0x98, 0xa8, 0xc8, 0x88, 0x70}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70},
        {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xf8}, {0xf8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70},
        {0x10, 0x30, 0x50, 0x90, 0xf8, 0x10, 0x10}, {0xf8, 0x80, 0xf0, 0x08, 0x08, 0x88, 0x70},
        {0x30, 0x40, 0x80, 0xf0, 0x88, 0x88, 0x70}, {0xf8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40},
        {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60},
    };
    // Has to agree with the size the camera draws at: 480 lines give 8 pixels per cell, 720 give
    // 12, and small pictures never go below 2.
    const int scale = std::max(2, height / 60);
    int value = 0;
    for (int d = 0; d < 8; ++d) {
        int found = -1;
        for (int digit = 0; digit < 10 && found < 0; ++digit) {
            bool all = true;
            for (int row = 0; row < 7 && all; ++row) {
                for (int col = 0; col < 5 && all; ++col) {
                    // Samples the middle of a cell, away from edges that a codec may blur. A digit
                    // takes six cells, five for itself and one as a gap. At scale 8 the second
                    // digit's first cell is read at x = 16 + 48 + 0 + 4 = 68.
                    const int x = scale * 2 + d * 6 * scale + col * scale + scale / 2;
                    const int y = scale * 2 + row * scale + scale / 2;
                    // YUYV uses two bytes per pixel with the luma first, so the pixel's brightness
                    // is at twice its position.
                    const bool lit = yuyv[size_t(y) * size_t(width) * 2 + size_t(x) * 2] > 128;
                    // Dark cells must match as well as lit ones. The first mismatch clears `all`,
                    // which ends both cell loops and moves on to the next digit.
                    all = lit == bool(kDigits[digit][row] & (0x80 >> col));
                }
            }
            if (all)
                found = digit;
        }
        // No digit in the first place means no number at all, -1. In a later place it ends the
        // number: after 2 and 4 the value is 2 * 10 + 4 = 24.
        if (found < 0)
            return d == 0 ? -1 : value;
        value = value * 10 + found;
    }
    return value;
}

// The simulated camera as the streaming back end while the rig lives, and a recording root.
struct SimulatedRig {
    explicit SimulatedRig(SimulatedCamera::Formats formats = SimulatedCamera::Formats::YuyvAndMjpeg)
        : camera(false, formats) {
        RegisterDeviceBackend(kStreamingInterface, &backend);
    }
    // Runs before the members are destroyed, so the registry lets go of the back end while it
    // still exists.
    ~SimulatedRig() { RegisterDeviceBackend(kStreamingInterface, nullptr); }
    SimulatedCamera camera;
    // The camera serves both as the driver and as the node directory. It must be declared before
    // the back end, which refers to it.
    V4l2DeviceBackend backend{camera, camera};
    RecordingRoot root;
};

// Selects the camera, captures at the size until the sink holds `count` frames (bounded: unpaced
// frames come as fast as they are taken), and stops; answers the device path it listed.
std::string captureInto(RecordingRoot& root, CaptureRecordingSink& sink, int width, int height,
                        size_t count) {
    CaptureManager manager;
    manager.setRoot(&root);
    std::vector<CaptureDeviceInfo> list;
    manager.GetDeviceList(list);
    // The empty answer tells the caller that there was not exactly one device and that nothing was
    // captured.
    if (list.size() != 1)
        return {};
    manager.SelectDevice(list[0].devicePath);
    manager.PickMediaType(width, height, 30.0);
    // The sink has to be in place before monitoring starts, or the first frames would have no
    // target.
    manager.SetVideoAllocator(&sink, 0);
    manager.StartMonitoring();
    EXPECT_TRUE(manager.Monitoring());
    // Running into this limit is not reported here; what tells the caller is sink.count(). The
    // count can also go past the wanted number before the stop takes effect.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.count() < count && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    // Stopped before returning, so that callers read the sink's frames while no new ones are being
    // added.
    manager.StopMonitoring();
    return list[0].devicePath;
}

TEST(SimulatedCamera, ThroughTheCaptureLayerToARecordingTarget) {
    SimulatedRig rig;
    RecordingRoot& root = rig.root;
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    EXPECT_EQ(captureInto(root, sink, 640, 480, 100),
              std::string("MacDevice://my_empty:") + SimulatedCamera::kCard);
    ASSERT_GE(sink.count(), 100u);

    const std::string dump = root.folder() + "frames.yuyv";
    {
        // The dump is bare picture data without any header, which is why the ffprobe command has
        // to name the pixel format and the size.
        std::ofstream out(dump, std::ios::binary);
        for (size_t i = 0; i < 100; ++i) {
            const VideoFrame& frame = sink.video(i);
            ASSERT_EQ(frame.width, 640);
            ASSERT_EQ(frame.length, 640u * 480 * 2);
            out.write(frame.data, std::streamsize(frame.length));
        }
    }
    // The 24 first frames after the start were dropped: the first passed on shows 24.
    EXPECT_EQ(burnedNumber(reinterpret_cast<const uint8_t*>(sink.video(0).data), 640, 480), 24);
    // 24 + 99 = 123: the hundredth frame has this number only if none was lost or repeated on the
    // way.
    EXPECT_EQ(burnedNumber(reinterpret_cast<const uint8_t*>(sink.video(99).data), 640, 480), 123);
    // Keeps only the luma: a row is 640 * 2 = 1280 bytes long, and every second byte is a pixel's
    // brightness.
    QImage luma(640, 480, QImage::Format_Grayscale8);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            luma.scanLine(y)[x] = uint8_t(sink.video(0).data[size_t(y) * 1280 + size_t(x) * 2]);
    EXPECT_TRUE(luma.save(QString::fromStdString(root.folder() + "first.png")));

    const std::string command = "ffprobe -v error -f rawvideo -pixel_format yuyv422 -video_size 640x480 "
                                "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                                dump;
    // popen starts a shell, so a missing ffprobe does not give a null pointer here. It gives an
    // empty answer, on which std::stoi throws.
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char answer[64] = {};
    const size_t read = fread(answer, 1, sizeof answer - 1, probe);
    pclose(probe);
    EXPECT_EQ(std::stoi(std::string(answer, read)), 100);
    root.removeCommandTarget(&sink);
}

// A camera offering motion JPEG alone: its pictures are decoded into YUYV frames that show what the
// camera drew, within the codec's loss.
TEST(SimulatedCamera, MotionJpegPicturesArriveDecodedAsTheDrawnPictures) {
    SimulatedRig rig(SimulatedCamera::Formats::MjpegOnly);
    RecordingRoot& root = rig.root;
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    ASSERT_FALSE(captureInto(root, sink, kWidth, kHeight, 10).empty());
    ASSERT_GE(sink.count(), 10u);
    std::vector<uint8_t> drawn(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const VideoFrame& frame = sink.video(i);
        ASSERT_EQ(frame.format, 9) << "decoded into YUYV";
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.length, size_t(kWidth) * kHeight * 2);
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data);
        const int number = burnedNumber(bytes, kWidth, kHeight);
        EXPECT_EQ(number, 24 + int(i)) << "consecutive numbers after the 24 dropped";
        // Redraws the very picture whose number was read, so the comparison is not thrown off by
        // motion. The time follows from the number at 30 pictures a second: 24 gives 800, and 25
        // gives 833 after the integer division.
        SimulatedCamera::drawFrame(drawn.data(), kWidth, kHeight, number, int64_t(number) * 1000 / 30);
        double squares = 0;
        // Steps over the chroma bytes, so the sum covers one luma value per pixel, and half the
        // buffer size is the pixel count.
        for (size_t b = 0; b < drawn.size(); b += 2) {
            const double d = double(bytes[b]) - drawn[b];
            squares += d * d;
        }
        // The lower bound avoids a division by zero for identical pictures, which come out at
        // about 138 dB. The required 35 dB allows a mean squared error of about 20.
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / (drawn.size() / 2), 1e-9));
        EXPECT_GT(psnr, 35.0) << "luma against the drawn picture";
    }
    root.removeCommandTarget(&sink);
}

// The camera's thread delivers while the GUI thread starts and stops monitoring again and again,
// with another target each run: every run gets frames and only its own (quiet under ThreadSanitizer).
TEST(SimulatedCamera, MonitoringStartsAndStopsWhileTheCameraDelivers) {
    SimulatedRig rig;
    RecordingRoot& root = rig.root;
    CaptureRecordingSink first(&root);
    CaptureRecordingSink second(&root);
    CaptureRecordingSink* sinks[2] = {&first, &second};
    {
        CaptureManager manager;
        manager.setRoot(&root);
        std::vector<CaptureDeviceInfo> list;
        manager.GetDeviceList(list);
        ASSERT_EQ(list.size(), 1u);
        manager.SelectDevice(list[0].devicePath);
        manager.PickMediaType(320, 240, 30.0);
        for (int round = 0; round < 6; ++round) {
            CaptureRecordingSink& sink = *sinks[round % 2];
            // The sinks keep their frames across rounds: in round 2 `first` still holds those of
            // round 0, so progress is measured from here.
            const size_t before = sink.count();
            manager.SetVideoAllocator(&sink, 0);
            manager.StartMonitoring();
            ASSERT_TRUE(manager.Monitoring());
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (sink.count() < before + 3 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            manager.StopMonitoring();
            EXPECT_GE(sink.count(), before + 3) << round;
            // The sink not used in this round must stand still between the two readings. In round
            // 0 that is `second`, which has not been a target yet.
            const size_t other = sinks[(round + 1) % 2]->count();
            std::this_thread::yield();
            EXPECT_EQ(sinks[(round + 1) % 2]->count(), other) << "a stopped run's target gets nothing";
        }
    }
}

} // namespace

// Recorded pictures replayed in turn and looped at their own size; another size is drawn, and a
// file without a whole picture is refused.
TEST(SimulatedCamera, ReplaysTheFilesPicturesInTurnAtTheirSize) {
    SimulatedRig rig;
    RecordingRoot& root = rig.root;
    const std::string file = root.folder() + "replay.yuyv";
    constexpr size_t kPicture = 640 * 480 * 2;
    {
        std::ofstream out(file, std::ios::binary);
        // Each picture is filled with a single byte value, so a frame shows which of the three it
        // is.
        for (char fill : {'\x10', '\x50', '\x90'})
            out << std::string(kPicture, fill);
    }
    EXPECT_FALSE(rig.camera.replayFrom(root.folder() + "missing.yuyv", 640, 480));
    // One picture of this size needs 1920 * 1080 * 2 = 4147200 bytes, while the file holds 3 *
    // 614400 = 1843200.
    EXPECT_FALSE(rig.camera.replayFrom(file, 1920, 1080)) << "smaller than one picture";
    ASSERT_TRUE(rig.camera.replayFrom(file, 640, 480));
    CaptureRecordingSink sink(&root);
    root.addCommandTarget(&sink);
    ASSERT_FALSE(captureInto(root, sink, 640, 480, 6).empty());
    ASSERT_GE(sink.count(), 6u);
    // The 24 dropped first pictures leave the replay at picture 24 % 3 = 0.
    const char fills[] = {'\x10', '\x50', '\x90'};
    for (size_t i = 0; i < 6; ++i) {
        const VideoFrame& frame = sink.video(i);
        ASSERT_EQ(frame.length, kPicture);
        EXPECT_EQ(std::string(frame.data, frame.length), std::string(kPicture, fills[i % 3])) << "frame " << i;
    }
    CaptureRecordingSink drawn(&root);
    root.addCommandTarget(&drawn);
    ASSERT_FALSE(captureInto(root, drawn, 1280, 720, 1).empty());
    // A replayed picture has one even brightness and no readable digits, which would give -1. A
    // number of 24 or more therefore proves that the frame was drawn.
    EXPECT_GE(burnedNumber(reinterpret_cast<const uint8_t*>(drawn.video(0).data), 1280, 720), 24);
    root.removeCommandTarget(&drawn);
    root.removeCommandTarget(&sink);
}
