/*
 * Runs the FireWire back end through the common device functions, with a replay controller in
 * place of a camcorder. The controller follows a script of devices, failures and stream bytes and
 * records what was asked of it. Decoded pictures arrive in a callback that stores them under a
 * lock, and damaged frames arrive as calls of an error function. The tests compare pictures with
 * FFmpeg's decode of the same stream, check the text and code kept for each way an open can fail,
 * and check that damaged data yields no picture.
 */
#include "capture/DeviceHandle.h"
#include "capture/FireWireDeviceBackend.h"
#include "support/videocapture/DvReplayController.h"
#include "support/videocapture/FfmpegStill.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// 720 pixels of 4 bytes on 480 lines make 1382400 bytes per picture.
constexpr int kFrameBytes = 720 * 4 * 480;

// Filled by the picture callback and read by the test, hence the lock. Pixels and times are kept
// for each picture, while the sizes and the fourcc are those of the latest one.
struct Pictures {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<DeviceFrameTimeInfo> times;
    int width = 0, height = 0, rowLength = 0, size = 0;
    unsigned long fourcc = 0;
};

void onPicture(void*, void* userData, const void* data, int size, int rowLength, int width, int height,
               DeviceFrameTimeInfo time, unsigned long fourcc) {
    auto* pictures = static_cast<Pictures*>(userData);
    std::lock_guard<std::mutex> guard(pictures->lock);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The pixels are copied because the test compares them long after this callback has returned.
    pictures->frames.emplace_back(bytes, bytes + size);
    pictures->times.push_back(time);
    pictures->width = width;
    pictures->height = height;
    pictures->rowLength = rowLength;
    pictures->size = size;
    pictures->fourcc = fourcc;
}

// A clock that counts calls, so the time stamps show the order of events exactly. It is global
// because the function takes no argument through which a test could pass its own.
std::atomic<int64_t> g_clock{0};
int64_t tick() {
    return g_clock.fetch_add(1) + 1;
}
std::atomic<int> g_decodeErrors{0};
void onError(long) {
    g_decodeErrors.fetch_add(1);
}

double psnr(const uint8_t* ours, const uint8_t* theirs, size_t pixels) {
    double squared = 0;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) { // alpha is 255 on both sides
            const double d = double(ours[4 * i + c]) - double(theirs[4 * i + c]);
            squared += d * d;
        }
    }
    const double mse = squared / double(pixels * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class FireWireDeviceBackendTest : public ::testing::Test {
protected:
    // The factory reads the script and the error when it is called, not here, so a test can change
    // both after the fixture is built. A nonzero error gives no controller.
    FireWireDeviceBackendTest()
        : backend([this](int& error) -> std::unique_ptr<DvDeviceController> {
              error = factoryError;
              return factoryError ? nullptr : std::make_unique<DvReplayController>(script, record);
          }) {
        // Two devices share a name at indexes 1 and 2 and differ in their second field, so a
        // search by name has to choose between them.
        script.devices = {{"Other Camcorder", "Maker", true, true, true, 0},
                          {"DV Camcorder", "Maker", true, true, true, 0},
                          {"DV Camcorder", "Second", true, true, true, 0}};
        RegisterDeviceBackend(kFireWireInterface, &backend);
    }
    // Unregisters in the destructor body, which runs before the members are destroyed, so the
    // table does not keep a pointer to a dead back end.
    ~FireWireDeviceBackendTest() override { RegisterDeviceBackend(kFireWireInterface, nullptr); }

    DeviceHandle* open(const DeviceNameInfo& info) {
        return OpenVideoDevice(info, &pictures, onPicture, tick, onError, kFireWireInterface);
    }

    DvReplayController::Script script;
    DvReplayController::Record record;
    int factoryError = 0;
    FireWireDeviceBackend backend;
    Pictures pictures;
};

const DeviceNameInfo kCamcorder{"DV Video", "DV Camcorder", ""};

TEST_F(FireWireDeviceBackendTest, DvFramesBecomeBgraPicturesCloseToFfmpegsDecode) {
    std::string error;
    script.stream = FfmpegStill::ntscDv(error);
    // 60 frames of 120000 bytes each, the size of one NTSC DV frame.
    ASSERT_EQ(script.stream.size(), 60u * 120000u) << error;
    // FFmpeg's conversion with per-pixel chroma, as ours spreads it; its default shares one chroma
    // value between neighbours and is no yardstick for colour edges.
    const std::vector<uint8_t> reference =
        FfmpegStill::decode(script.stream, "bgra", error, "dv", "bilinear+full_chroma_int+accurate_rnd");
    ASSERT_EQ(reference.size(), 60u * kFrameBytes) << error;
    script.leadingStatuses = {-1}; // a bad first callback: it sets only the first callback time
    // The reset makes the expected times absolute: the bad callback takes 1 and the first with
    // data takes 2.
    g_clock = 0;

    DeviceHandle* handle = open(kCamcorder);
    ASSERT_TRUE(IsDeviceValid(handle));
    int code = -1;
    std::string text;
    GetDeviceError(handle, code, text);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "Success");
    EXPECT_EQ(record.openedIndex, 1u) << "the first device of that name";
    StartDeviceGrabbing(handle, false);
    // 61 deliveries are one bad status and 60 frames.
    ASSERT_TRUE(DvReplayController::waitForDelivered(record, 61));
    StopDeviceGrabbing(handle);
    CloseDevice(handle);
    EXPECT_EQ(record.closes, 1);

    std::lock_guard<std::mutex> guard(pictures.lock);
    ASSERT_EQ(pictures.frames.size(), 60u);
    EXPECT_EQ(pictures.width, 720);
    EXPECT_EQ(pictures.height, 480);
    EXPECT_EQ(pictures.rowLength, 2880);
    EXPECT_EQ(pictures.size, 2880 * 480);
    EXPECT_EQ(pictures.fourcc, 0x42475241ul); // 'BGRA'
    EXPECT_EQ(pictures.times[0].firstCallbackTime, 1);
    EXPECT_EQ(pictures.times[0].firstCallbackWithDataTime, 2);
    // The time value is the frame's index and the scale is 1, so the sixtieth picture has 59.
    EXPECT_EQ(pictures.times[59].timeValue, 59);
    EXPECT_EQ(pictures.times[59].timeScale, 1);
    // The worst picture decides, so one bad frame cannot hide behind a good average.
    double worst = 99;
    for (size_t i = 0; i < 60; ++i)
        worst = std::min(worst, psnr(pictures.frames[i].data(), reference.data() + i * kFrameBytes, 720 * 480));
    EXPECT_GT(worst, 40.0);
}

// Steps that yield an error number of their own pass it on, as with -7 and 5; the other failures
// carry the general code. The text has to be readable from a handle that is not valid, so a failed
// open still keeps its error until the handle is closed.
TEST_F(FireWireDeviceBackendTest, OpenFailuresAreKeptWithTheirTextsAndCodes) {
    constexpr int general = FireWireDeviceBackend::kGeneralError;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        DeviceNameInfo info;
        DeviceType type;
        std::string text;
        int code;
    } cases[] = {
        {"audio", [] {}, kCamcorder, kAudioDeviceType, "Cannot open audio device with FireWire SDK", general},
        {"class with a blank", [] {}, {"DV Video ", "DV Camcorder", ""}, kVideoDeviceType,
         "Cannot open non DV devices with FireWire SDK", general},
        {"no controller", [this] { factoryError = -7; }, kCamcorder, kVideoDeviceType,
         "Cannot create device controller", -7},
        {"no such device", [] {}, {"DV Video", "Nobody", ""}, kVideoDeviceType, "Cannot found specified device",
         general},
        {"open refused", [this] { script.openResult = 5; }, kCamcorder, kVideoDeviceType, "Cannot open device", 5},
        {"not DV", [this] { script.devices[1] = {"DV Camcorder", "Maker", false, false, false, 0}; }, kCamcorder,
         kVideoDeviceType, "Device is not attached, cannot tape or is not DV", general},
        {"no receiver", [this] { script.noReceiver = true; }, kCamcorder, kVideoDeviceType,
         "Cannot create device stream", general},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged before the next one is set up, so a case fails
        // for its own reason alone.
        factoryError = 0;
        script.openResult = 0;
        script.noReceiver = false;
        script.devices[1] = {"DV Camcorder", "Maker", true, true, true, 0};
        c.arrange();
        DeviceHandle* handle =
            c.type == kVideoDeviceType
                ? open(c.info)
                : OpenAudioDevice(c.info, nullptr, 48000, 16, 2, 0, 1, nullptr, tick, nullptr, kFireWireInterface);
        EXPECT_FALSE(IsDeviceValid(handle));
        int code = 0;
        std::string text;
        GetDeviceError(handle, code, text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(code, c.code);
        CloseDevice(handle);
    }
    // The last case left this set, and the open below has to succeed.
    script.noReceiver = false;
    DeviceHandle* handle = open(kCamcorder);
    ASSERT_TRUE(IsDeviceValid(handle));
    // A second open on an object already in use is refused, and the reason is stored in that
    // object, where the handle's error query finds it.
    EXPECT_FALSE(FireWireDeviceBackend::openDeviceOfName(handle->object, "DV Camcorder", nullptr));
    int code = 0;
    std::string text;
    GetDeviceError(handle, code, text);
    EXPECT_EQ(text, "Device has been already opened");
    CloseDevice(handle);
}

TEST_F(FireWireDeviceBackendTest, DamagedFramesAreDroppedAndReported) {
    // Three frames' worth of one repeated byte, which does not decode as DV. Each must lead to one
    // error call and no picture.
    script.stream.assign(3 * 120000, 0x3c);
    // The counter is global and may hold errors from another test.
    g_decodeErrors = 0;
    DeviceHandle* handle = open(kCamcorder);
    ASSERT_TRUE(IsDeviceValid(handle));
    StartDeviceGrabbing(handle, false);
    ASSERT_TRUE(DvReplayController::waitForDelivered(record, 3));
    // Closed while still grabbing, with no stop call before it.
    CloseDevice(handle);
    std::lock_guard<std::mutex> guard(pictures.lock);
    EXPECT_TRUE(pictures.frames.empty());
    EXPECT_EQ(g_decodeErrors.load(), 3);
}

} // namespace
