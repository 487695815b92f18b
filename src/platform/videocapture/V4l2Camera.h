#pragma once

#include "Control/RateLimitedLog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MjpegDecoder;
struct OfferedFrameIntervals;
class VideoSyscalls;

// One buffer as the camera hands it on: the bytes it may read, its row length and size, the
// layout (a VideoFrame::Format value), the driver's time stamp (the monotonic time the picture was
// taken, for drivers that say so) and how many pictures the driver dropped since the one before it.
struct V4l2Picture {
    const uint8_t* data = nullptr;
    int size = 0;
    int bytesPerRow = 0;
    int width = 0;
    int height = 0;
    int format = 0;
    uint32_t macFourcc = 0; // 'yuvs', '2vuy' or 'y420'
    int64_t timeUs = 0;
    // timeUs when the driver stamps on the monotonic clock, -1 otherwise.
    int64_t capturedUs = -1;
    int droppedBefore = 0;
};

// A V4L2 capture node streamed through memory-mapped buffers on a poll thread. Every kernel call
// goes through the VideoSyscalls seam. The format is picked in the order YUYV, UYVY, NV12, MJPEG at
// the wanted size, then the nearest offered size of the same aspect; NV12 is repacked into planar
// 4:2:0, MJPEG decoded into YUYV or planar 4:2:0. A buffer is queued again as soon as the receiver
// returns. A reader too late for the device finds the pictures it had no buffer for dropped by the
// driver, never a backlog stamped late: the gaps in the buffers' sequence numbers are counted
// (droppedByDevice), logged and handed on with the next picture.
//
// Threads: open, negotiate, start, stop and close on the owner's thread; the receiver runs on the
// poll thread. The state the owner reads while streaming is atomic or locked.
class V4l2Camera {
public:
    using Receiver = std::function<void(const V4l2Picture&)>;
    static constexpr int kBufferCount = 4;
    static constexpr int kDefaultDroppedFirstFrames = 24;
    // Dequeues failing one after another (for a reason other than ENODEV) that end the stream as
    // an unplugged device's.
    static constexpr int kFailedDequeuesForGone = 30;
    // Error codes after a failed open or start.
    static constexpr int kErrorBusy = 2;
    static constexpr int kErrorOpen = 1;

    V4l2Camera(VideoSyscalls& calls, std::string node);
    ~V4l2Camera();
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    // Opens the node (a busy device is tried once more) and reads its card name.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    const std::string& cardName() const { return m_cardName; }
    int errorCode() const { return m_errorCode; }
    const std::string& errorText() const { return m_errorText; }

    // Chooses the format and asks for the offered rate nearest `fps` (0 or less: the device's own
    // rate, untouched); false when the device offers nothing usable. A refused rate is logged and
    // leaves the device at its own.
    bool negotiate(int width, int height, double fps);
    // The negotiated picture and frame interval (numerator over denominator seconds).
    int width() const { return m_width.load(); }
    int height() const { return m_height.load(); }
    uint32_t pixelFormat() const { return m_pixelFormat.load(); }
    void frameInterval(long& numerator, long& denominator) const;
    bool interlaced() const { return m_interlaced.load(); }
    // The picture height that shows the negotiated pictures with square pixels, from the pixel
    // aspect (height over width) the node reports through VIDIOC_CROPCAP; the height itself for
    // square pixels, a node that does not say, or an answer out of bounds.
    int squarePixelHeight() const;

    void setDroppedFirstFrames(int count) { m_dropFirst = count; }
    // Reads pictures with read() instead of streaming mapped buffers; set before start. Only for
    // nodes that offer read I/O; their pictures carry the time they were read.
    void setReadIo(bool readIo) { m_readIo = readIo; }
    bool offersReadIo() const { return m_offersRead; }
    // Maps and queues the buffers (or sets up the read buffer), streams and starts the poll thread.
    bool start(Receiver receiver);
    void stop();
    void close();
    // The driver reported the device gone (ENODEV, an error on the node, dequeues that keep
    // failing); the stream has ended.
    bool unplugged() const { return m_unplugged.load(); }
    int deliveredFrames() const { return m_delivered.load(); }
    // Pictures the driver dropped while every buffer was the reader's, since the stream started.
    int droppedByDevice() const { return m_deviceDropped.load(); }
    // The poll thread has ended on its own: unplugged, or a change the camera could not follow.
    bool ended() const { return m_ended.load(); }

    // The size the node delivers now (VIDIOC_G_FMT); false when it does not say.
    bool currentSize(int& width, int& height);
    // For the node's controls: the seam and the open descriptor (-1 when closed).
    VideoSyscalls& calls() { return m_calls; }
    int descriptor() const { return m_fd; }

private:
    int xioctl(unsigned long request, void* argument);
    bool setFormat(uint32_t fourcc, int width, int height);
    OfferedFrameIntervals offeredIntervals();
    void readPixelAspect();
    void askRate(double fps);
    bool mapBuffers();
    void unmapBuffers();
    bool streamOn();
    void streamOff();
    void pollLoop();
    void pollUntilStopped();
    bool dequeueOne();
    bool readOne();
    bool renegotiate();
    void deliver(const uint8_t* bytes, uint32_t used, int64_t timeUs);
    void deliverMjpeg(const uint8_t* bytes, uint32_t used, int64_t timeUs);
    bool m_monotonicStamps = false; // poll thread: the buffer being handed on has a monotonic stamp
    void hand(const V4l2Picture& picture);
    // Counts the pictures the driver dropped before the buffer of this sequence number.
    void countDropped(uint32_t sequence);

    struct Mapped {
        void* address = nullptr;
        size_t length = 0;
    };

    VideoSyscalls& m_calls;
    const std::string m_node;
    int m_fd = -1;
    std::string m_cardName;
    int m_errorCode = 0;
    std::string m_errorText;

    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    std::atomic<uint32_t> m_pixelFormat{0};
    std::atomic<bool> m_interlaced{false};
    int m_bytesPerLine = 0;
    uint32_t m_sizeImage = 0;
    bool m_readIo = false;
    int m_aspectNumerator = 1; // the pixel aspect, set by negotiate
    int m_aspectDenominator = 1;
    bool m_offersRead = false;
    std::vector<uint8_t> m_readBuffer;
    mutable std::mutex m_intervalLock;
    long m_intervalNumerator = 1000;
    long m_intervalDenominator = 30000;

    std::vector<Mapped> m_buffers;
    std::vector<uint8_t> m_repacked;
    std::unique_ptr<MjpegDecoder> m_mjpeg; // made when a camera first offers only motion JPEG
    Receiver m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_unplugged{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_delivered{0};
    int m_dropFirst = kDefaultDroppedFirstFrames;
    int m_dropped = 0;
    int m_failedDequeues = 0; // poll thread
    int64_t m_lastSequence = -1; // poll thread; -1 until a buffer of this stream came
    int m_pendingDropped = 0;    // poll thread: dropped since the last picture handed on
    std::atomic<int> m_deviceDropped{0};
    RateLimitedLog m_droppedLog;
    RateLimitedLog m_badBufferLog;
    RateLimitedLog m_unknownFormatLog;
};
