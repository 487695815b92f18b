// Feeds arbitrary driver answers and buffer bytes through the V4L2 capture path: the format the
// driver settles on (four-character code, size, row length, field order), then a run of buffers,
// each with its own bytesused, index and flags and its bytes, and finally motion-JPEG bytes
// through the decoder. The receiver touches every byte it is handed, so a read outside a buffer
// shows under AddressSanitizer.

#include "platform/videocapture/MjpegDecoder.h"
#include "platform/videocapture/V4l2Camera.h"
#include "platform/videocapture/VideoSyscalls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <vector>

namespace {

// Hands out the fuzz bytes from front to back through a single cursor. It does not own them, and
// m_at never passes m_size, so left() cannot wrap around.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // The first byte read becomes the highest: 00 00 10 01 gives 4097, which as a row length
    // modulo 4096 becomes 1.
    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }
    // Past the end it yields zeros instead of failing, so callers that must stop have to ask
    // left().
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    size_t left() const { return m_size - m_at; }
    // Lowers count to what is left and returns a pointer into the input itself, not a copy.
    const uint8_t* take(size_t& count) {
        count = std::min(count, left());
        const uint8_t* at = m_data + m_at;
        m_at += count;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The 5 in VIDIOC_ENUM_FMT and in the format answer is the length of this table; all three must
// change together.
const uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_MJPEG,
                             V4L2_PIX_FMT_RGB24};

// A driver whose every answer comes from the fuzz input. One buffer is mapped; each DQBUF fills it.
class FuzzDriver : public VideoSyscalls {
public:
    explicit FuzzDriver(Input& input) : m_in(input) {}
    int open(const char*, int) override { return 3; }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long request, void* argument) override {
        // The poll thread and the thread that runs the fuzz target both reach the input and the
        // buffer through these calls.
        std::lock_guard<std::mutex> lock(m_lock);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* caps = static_cast<v4l2_capability*>(argument);
            std::memset(caps, 0xff, sizeof *caps); // an unterminated card name
            caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* desc = static_cast<v4l2_fmtdesc*>(argument);
            if (desc->index >= 5)
                return fail(EINVAL);
            desc->pixelformat = kFormats[desc->index];
            return 0;
        }
        case VIDIOC_S_FMT:
        case VIDIOC_G_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            // The requested format is ignored, and each call draws a fresh answer. Width ranges
            // from 0 to 1023 (255 * 4 + 3) and height from 0 to 511, so zero and odd sizes occur.
            // The row length is drawn independently and can be shorter than a row: 1000 YUYV
            // pixels need 2000 bytes.
            format->fmt.pix.pixelformat = kFormats[m_in.byte() % 5];
            format->fmt.pix.width = m_in.byte() * 4 + m_in.byte() % 4;
            format->fmt.pix.height = m_in.byte() * 2 + m_in.byte() % 2;
            format->fmt.pix.bytesperline = m_in.u32() % 4096;
            format->fmt.pix.sizeimage = m_in.u32() % (1 << 20);
            format->fmt.pix.field = m_in.byte() % 10;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* req = static_cast<v4l2_requestbuffers*>(argument);
            // Any request is cut to one buffer, so asking for 4 gives 1; zero, which releases the
            // buffers, stays zero.
            req->count = req->count ? 1 : 0;
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            // The size is 1 byte to 1 MiB, never empty. Assigning may move the storage, so a
            // pointer returned by mmap holds only until the next query.
            m_buffer.assign(1 + m_in.u32() % (1 << 20), 0);
            buffer->length = uint32_t(m_buffer.size());
            buffer->m.offset = 0;
            return 0;
        }
        case VIDIOC_DQBUF: {
            if (m_in.left() == 0)
                return fail(ENODEV);
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            // Only buffer 0 exists, so 7 is an index out of range: a byte of 3 gives 7, a byte of
            // 4 gives 0.
            buffer->index = m_in.byte() % 3 == 0 ? 7 : 0;
            // Can claim just under 2 MiB, twice the largest buffer, and is unrelated to the number
            // of bytes copied below.
            buffer->bytesused = m_in.u32() % (2u << 20);
            buffer->flags = m_in.byte() % 8 == 0 ? V4L2_BUF_FLAG_ERROR : 0;
            // The count is limited first by the buffer and then, in take(), by the remaining
            // input. Bytes beyond it keep what an earlier frame left there.
            size_t count = std::min<size_t>(m_in.u32() % (1 << 20), m_buffer.size());
            const uint8_t* bytes = m_in.take(count);
            std::copy_n(bytes, count, m_buffer.begin());
            return 0;
        }
        case VIDIOC_DQEVENT: {
            auto* event = static_cast<v4l2_event*>(argument);
            std::memset(event, 0, sizeof *event);
            event->type = V4L2_EVENT_SOURCE_CHANGE;
            return 0;
        }
        case VIDIOC_S_PARM:
        case VIDIOC_QBUF:
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF:
        case VIDIOC_SUBSCRIBE_EVENT:
            return 0;
        default:
            return fail(EINVAL);
        }
    }
    void* mmap(size_t length, int, int, int, off_t) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns the vector's own heap memory, so the vector stays the owner and munmap has
        // nothing to release.
        return length <= m_buffer.size() ? m_buffer.data() : MAP_FAILED;
    }
    int munmap(void*, size_t) override { return 0; }
    int poll(pollfd* fds, unsigned, int) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Every other poll consumes at least one byte, so the input must run out and the hang-up
        // is reached however the driver's answers fall.
        if (m_in.left() == 0) {
            fds->revents = POLLHUP;
            return 1;
        }
        // One byte value in 16 announces an event instead of a frame.
        fds->revents = m_in.byte() % 16 == 0 ? POLLPRI : POLLIN;
        return 1;
    }
    ssize_t read(int, void*, size_t) override { return fail(EINVAL); }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
    Input& m_in;
    std::mutex m_lock;
    std::vector<uint8_t> m_buffer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    // The first byte picks the path: multiples of 4 go straight to the decoder. Empty input reads
    // as 0 and so decodes zero bytes at a size of 2 x 1.
    const bool jpegOnly = input.byte() % 4 == 0;
    if (jpegOnly) {
        // Being static, the decoder carries its state from one input to the next.
        static MjpegDecoder decoder;
        MjpegDecoder::Output out;
        // Widths are even, 2 to 512; heights run from 1 to 256.
        const int width = 2 * (1 + input.byte());
        const int height = 1 + input.byte();
        size_t count = input.left();
        const uint8_t* bytes = input.take(count);
        if (decoder.decode(bytes, int(count), width, height, out)) {
            // Volatile keeps the compiler from dropping the reads, which are the point of the
            // loop.
            volatile uint8_t sink = 0;
            for (int i = 0; i < out.size; ++i)
                sink = sink ^ out.data[i];
        }
        return 0;
    }
    FuzzDriver driver(input);
    V4l2Camera camera(driver, "/dev/video0");
    camera.setDroppedFirstFrames(0);
    if (!camera.open() || !camera.negotiate(640, 480, 30.0))
        return 0;
    camera.start([](const V4l2Picture& picture) {
        volatile uint8_t sink = 0;
        for (int i = 0; i < picture.size; ++i)
            sink = sink ^ picture.data[i];
    });
    // The poll thread ends when the input runs out (a hang-up or ENODEV).
    while (!camera.ended()) {
        // Waits 0.1 ms per round rather than spinning.
        struct timespec pause {0, 100000};
        nanosleep(&pause, nullptr);
    }
    // Streaming stops before the device closes. The camera is declared after the driver and input
    // it uses, so it is also destroyed before them.
    camera.stop();
    camera.close();
    return 0;
}
