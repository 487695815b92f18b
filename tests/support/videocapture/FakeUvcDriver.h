#pragma once

#include "platform/videocapture/VideoSyscalls.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A scripted UVC driver for the video capture layer's syscall seam. One node per path; each offers
// formats with discrete sizes, answers the format and rate requests as a driver adjusts them, and
// hands out four memory-mapped buffers. Frames are scripted: each fills a queued buffer with its
// byte pattern and stated bytesused. Scripted events change the size mid-stream or unplug the node.
//
// Threads: the test scripts on its thread, the capture layer's poll thread dequeues; one lock.
class FakeUvcDriver : public VideoSyscalls {
public:
    struct Format {
        uint32_t fourcc;
        std::vector<std::pair<int, int>> sizes;
    };
    struct Control {
        uint32_t id = 0;
        uint32_t type = 1; // V4L2_CTRL_TYPE_INTEGER
        std::string name;
        int minimum = 0, maximum = 255, step = 1, defaultValue = 128;
        uint32_t flags = 0;
        std::vector<std::string> menu; // items from index minimum on
        bool refuses = false;          // VIDIOC_S_CTRL answers EINVAL
    };
    struct Node {
        std::string card = "Fake UVC Camera";
        std::vector<Format> formats;
        int busyOpens = 0; // opens answered EBUSY before one succeeds
        bool interlaced = false;
        std::vector<Control> controls{};
        bool readIo = false; // offers read() I/O
        // Frame intervals (numerator, denominator) offered at every size; VIDIOC_S_PARM takes the
        // nearest. Empty: no list, and the camera runs at 30 or 60, whichever is nearer.
        std::vector<std::pair<uint32_t, uint32_t>> intervals{};
        bool refusesRate = false; // VIDIOC_S_PARM answers EINVAL; the camera stays at its own rate
        // The pixel aspect (height over width) VIDIOC_CROPCAP answers; {0, 0}: it answers EINVAL.
        std::pair<uint32_t, uint32_t> pixelAspect{0, 0};
    };
    struct Frame {
        int bytesused = -1; // -1: the whole image
        uint8_t fill = 0;
        int64_t timeUs = 0;
        bool sizeChange = false; // before this frame: switch to newWidth x newHeight
        int newWidth = 0;
        int newHeight = 0;
        bool unplug = false; // instead of this frame: the node is gone (ENODEV)
        bool badIndex = false;
        std::vector<uint8_t> payload{}; // when set: these bytes, bytesused their count (compressed formats)
    };

    void addNode(const std::string& path, Node node);
    void script(const std::vector<Frame>& frames);
    void setBusyOpens(const std::string& path, int count);
    // Blocks until every scripted frame has been dequeued and the reader has come back to the
    // driver after the last one, so its delivery is over (or the stream ended).
    void waitUntilConsumed();

    int open(const char* path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(size_t length, int protection, int flags, int fd, off_t offset) override;
    int munmap(void* address, size_t length) override;
    int poll(pollfd* fds, unsigned count, int timeoutMs) override;
    ssize_t read(int fd, void* buffer, size_t count) override;

    // What the layer asked for.
    std::vector<uint32_t> formatRequests() const;
    uint32_t lastRateDenominator() const;
    // Every VIDIOC_S_PARM asked: numerator and denominator.
    std::vector<std::pair<uint32_t, uint32_t>> rateRequests() const;
    int openCount() const;
    int mapped() const;
    bool streaming() const;
    // Every VIDIOC_S_CTRL the driver took: id and value.
    std::vector<std::pair<uint32_t, int>> controlSets() const;
    int readCalls() const;

private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        bool queued = false;
        bool mapped = false;
    };
    int answer(unsigned long request, void* argument);
    void readerReturned(); // under m_lock
    size_t imageSize() const;
    int bytesPerLine() const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, Node> m_nodes;
    const Node* m_open = nullptr;
    int m_opens = 0;
    uint32_t m_fourcc = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    bool m_gone = false;
    bool m_eventPending = false;
    std::deque<Frame> m_script;
    bool m_frameOut = false; // a frame was handed out and the reader has not called back since
    std::deque<unsigned> m_done;
    std::vector<uint32_t> m_formatRequests;
    uint32_t m_rateDenominator = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_rateRequests;
    std::pair<uint32_t, uint32_t> m_interval{1, 30};
    std::map<uint32_t, int> m_controlValues;
    std::vector<std::pair<uint32_t, int>> m_controlSets;
    int m_reads = 0;
};
