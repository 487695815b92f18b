#pragma once

#include "platform/videocapture/DeviceEventSource.h"
#include "platform/videocapture/VideoNodeDirectory.h"
#include "platform/videocapture/VideoSyscalls.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MjpegEncoder;

// A camera made of code behind the syscall seam, for machines without one (CI, demonstrations):
// one node offering YUYV and motion JPEG (or motion JPEG alone) at 640x480, 1280x720 and
// 1920x1080, at 15, 25, 30, 50 or 60 frames a second (the offered rate nearest the one asked, as
// a driver answers VIDIOC_S_PARM; 30 until asked). Each picture shows a moving bar, its frame number and its
// time in milliseconds; frames come at the negotiated rate, or at once when pacing is off (tests).
// A paced camera shows a white picture instead at every mark of the sync pattern
// (Control/SyncPattern.h), the one taken nearest it. Motion-JPEG pictures are the same pictures
// compressed, each buffer's bytesused its own picture's length.
//
// As a driver does, a paced camera takes each picture at its time into the oldest buffer the reader
// has queued, and drops it when the reader has queued none: a late reader finds at most its buffers
// filled, with the pictures taken first, and a gap in their sequence numbers for the ones dropped.
// Each buffer carries the monotonic time its picture was taken (V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC).
// An unpaced camera takes a picture when the reader asks for one.
class SimulatedCamera : public VideoSyscalls, public VideoNodeDirectory {
public:
    static constexpr const char* kNode = "/dev/simulated-camera";
    static constexpr const char* kCard = "Ostrivane Simulated Camera";

    enum class Formats { YuyvAndMjpeg, MjpegOnly };

    explicit SimulatedCamera(bool paced = true, Formats formats = Formats::YuyvAndMjpeg);
    ~SimulatedCamera() override;

    std::vector<Node> nodes() override;

    int open(const char* path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(size_t length, int protection, int flags, int fd, off_t offset) override;
    int munmap(void* address, size_t length) override;
    int poll(pollfd* fds, unsigned count, int timeoutMs) override;
    ssize_t read(int fd, void* buffer, size_t count) override;

    // Draws picture `frame` (YUYV, rows of width x 2 bytes) with its number and time burned in.
    static void drawFrame(uint8_t* yuyv, int width, int height, int frame, int64_t timeMs);
    // The picture of a mark: white all over.
    static void drawMarkFrame(uint8_t* yuyv, int width, int height);

    // Replays the pictures of a file (YUYV at `width` x `height`, one after another, looped) in
    // place of the drawn ones and the marks, for a benchmark that feeds another tool the same
    // file; pictures of another size or format are drawn as before. False, and nothing replayed,
    // when the file cannot be mapped or holds no whole picture.
    bool replayFrom(const std::string& path, int width, int height);

    // Pulls the camera out or plugs it back in, as a user would: unplugged, a running stream and
    // every call on an open descriptor fail with ENODEV, opening fails with ENOENT and the node is
    // not listed. Each change is an event of the hot-plug source below.
    void setPlugged(bool plugged);
    // Whether a stream runs: from VIDIOC_STREAMON until VIDIOC_STREAMOFF or the close.
    bool streaming();
    // Pictures taken while the reader had no buffer queued, in every stream since the camera was made.
    int droppedPictures();
    // The hot-plug events of this camera, for the device watcher; any number may exist.
    std::unique_ptr<DeviceEventSource> makeEventSource();

    struct EventQueue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<DeviceEventSource::Event> events;
        bool interrupted = false;
    };

private:
    int answer(unsigned long request, void* argument);
    bool offers(uint32_t pixelFormat) const;
    // Fills buffer `index` with picture `frame`; answers its bytesused.
    uint32_t fillBuffer(size_t index, int frame, int64_t timeUs);
    // When picture `frame` is taken.
    std::chrono::steady_clock::time_point takenAt(int frame) const;
    // Takes every picture due by `now` into the queued buffers, or drops it.
    void takeDue(std::chrono::steady_clock::time_point now);
    // Takes picture m_frame at `at` into the oldest queued buffer.
    void take(std::chrono::steady_clock::time_point at);

    struct Filled {
        size_t index;
        uint32_t bytesUsed;
        int frame;
        std::chrono::steady_clock::time_point takenAt;
    };

    const bool m_paced;
    const std::vector<uint32_t> m_offered;
    uint32_t m_pixelFormat;
    std::unique_ptr<MjpegEncoder> m_encoder; // made at the first compressed picture
    std::vector<uint8_t> m_scratch;          // the picture before compression
    std::mutex m_lock;
    bool m_open = false;
    bool m_plugged = true;
    std::vector<std::shared_ptr<EventQueue>> m_listeners;
    int m_width = 640;
    int m_height = 480;
    int m_fps = 30;
    bool m_streaming = false;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<bool> m_queued;         // the buffer is the driver's, empty or filled
    std::deque<size_t> m_empty;         // queued and empty, oldest first
    std::deque<Filled> m_filled;        // filled and not yet dequeued, oldest first
    int m_frame = 0;                    // the next picture to take
    int m_dropped = 0;
    std::chrono::steady_clock::time_point m_start;
    // The replayed file, mapped read-only (replayFrom).
    const uint8_t* m_replay = nullptr;
    size_t m_replayBytes = 0;
    int m_replayWidth = 0;
    int m_replayHeight = 0;
};
