/*
 * Acts as a V4L2 capture node inside the process: it answers open, ioctl, mmap, poll and close
 * without a kernel device and draws or replays the pictures itself. Queued buffers wait in
 * m_empty, take fills the oldest and moves it to m_filled, and VIDIOC_DQBUF hands it to the
 * reader. A paced camera takes pictures by the clock and drops those with no buffer ready; an
 * unpaced one makes a picture when it is asked for one. m_lock guards this state, while plug
 * events travel through queues with their own locks.
 */
#include "platform/videocapture/SimulatedCamera.h"

#include "Control/SyncPattern.h"
#include "platform/videocapture/FrameRateChoice.h"
#include "platform/videocapture/MjpegEncoder.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFd = 77;
// VIDIOC_QUERYBUF gives index * kOffsetStep and mmap divides it back, so buffer 2 has offset
// 33554432. The step is larger than the biggest buffer, 1920 * 2 * 1080 = 4147200 bytes, which
// keeps the offset ranges apart.
constexpr uint32_t kOffsetStep = 1u << 24;
const std::pair<int, int> kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
// Offered at every size, fastest first, as a driver lists them.
constexpr uint32_t kRates[] = {60, 50, 30, 25, 15};

// 5 x 7 digits, one row a byte, the high five bits used.
constexpr uint8_t kDigits[10][7] = {
    {0x70, 0x88, 0x98, 0xa8, 0xc8, 0x88, 0x70}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70},
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xf8}, {0xf8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70},
    {0x10, 0x30, 0x50, 0x90, 0xf8, 0x10, 0x10}, {0xf8, 0x80, 0xf0, 0x08, 0x08, 0x88, 0x70},
    {0x30, 0x40, 0x80, 0xf0, 0x88, 0x88, 0x70}, {0xf8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40},
    {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60},
};

int fail(int error) {
    errno = error;
    return -1;
}

// One listener's end of the plug events: setPlugged pushes into the queue and next pops from it.
// The queue is shared, so it stays valid whichever of camera and listener goes first.
class SimulatedCameraEvents : public DeviceEventSource {
public:
    explicit SimulatedCameraEvents(std::shared_ptr<SimulatedCamera::EventQueue> queue) : m_queue(std::move(queue)) {}

    bool open() override { return true; }
    std::optional<Event> next(int timeoutMs) override {
        std::unique_lock<std::mutex> hold(m_queue->lock);
        const auto ready = [&] { return !m_queue->events.empty() || m_queue->interrupted; };
        if (timeoutMs < 0)
            m_queue->changed.wait(hold, ready);
        else
            m_queue->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
        // The flag outlasts the call to interrupt, so one that comes before next starts waiting
        // still wakes it. Each return uses it up, also when an event is returned.
        m_queue->interrupted = false;
        if (m_queue->events.empty())
            return std::nullopt;
        Event event = m_queue->events.front();
        m_queue->events.pop_front();
        return event;
    }
    void interrupt() override {
        std::lock_guard<std::mutex> hold(m_queue->lock);
        m_queue->interrupted = true;
        m_queue->changed.notify_all();
    }
    void close() override {}

private:
    std::shared_ptr<SimulatedCamera::EventQueue> m_queue;
};

// Writes the number's digits in white blocks of `scale` pixels from (x, y).
void drawNumber(uint8_t* yuyv, int width, int height, int x, int y, int scale, int64_t value) {
    const std::string text = std::to_string(value < 0 ? 0 : value);
    for (size_t d = 0; d < text.size(); ++d) {
        const uint8_t* glyph = kDigits[text[d] - '0'];
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                // Bit 7 is the leftmost column: 0x70 lights columns 1 to 3. Unlit cells are
                // painted black, so the digits stay readable over the moving bar.
                const uint8_t luma = (glyph[row] & (0x80 >> col)) ? 235 : 16;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x + int(d) * 6 * scale + col * scale + dx;
                        const int py = y + row * scale + dy;
                        if (px < 0 || py < 0 || px >= width || py >= height)
                            continue;
                        yuyv[size_t(py) * size_t(width) * 2 + size_t(px) * 2] = luma;
                    }
                }
            }
        }
    }
}

} // namespace

// Members are initialised in the order the class declares them, and m_pixelFormat reads m_offered,
// so m_offered must be declared first.
SimulatedCamera::SimulatedCamera(bool paced, Formats formats)
    : m_paced(paced),
      m_offered(formats == Formats::MjpegOnly ? std::vector<uint32_t>{V4L2_PIX_FMT_MJPEG}
                                              : std::vector<uint32_t>{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}),
      m_pixelFormat(m_offered.front()) {}

SimulatedCamera::~SimulatedCamera() {
    if (m_replay)
        ::munmap(const_cast<uint8_t*>(m_replay), m_replayBytes);
}

// Maps a file of raw YUYV pictures laid end to end, which fillBuffer uses when the stream has
// exactly this size. The new mapping is made before the old one is dropped, so a failure leaves
// the earlier replay working.
bool SimulatedCamera::replayFrom(const std::string& path, int width, int height) {
    if (width <= 0 || height <= 0 || width % 2)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const size_t picture = size_t(width) * 2 * size_t(height);
    void* mapped = MAP_FAILED;
    // At least one whole picture is required, 614400 bytes at 640x480: fillBuffer takes a
    // remainder by the number of pictures, which must not be 0. The mapping stays valid after the
    // descriptor is closed.
    if (::fstat(fd, &info) == 0 && size_t(info.st_size) >= picture)
        mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_replay)
        ::munmap(const_cast<uint8_t*>(m_replay), m_replayBytes);
    m_replay = static_cast<const uint8_t*>(mapped);
    m_replayBytes = size_t(info.st_size);
    m_replayWidth = width;
    m_replayHeight = height;
    return true;
}

bool SimulatedCamera::offers(uint32_t pixelFormat) const {
    return std::find(m_offered.begin(), m_offered.end(), pixelFormat) != m_offered.end();
}

// The ordinary picture stays dark enough that a flash detector which counts pixels with any colour
// channel at 65 or more finds them in well under two thirds of it (about half of the field, the bar
// and the digits): only the white mark picture reads as a flash. The colour fades in from the
// black left edge.
void SimulatedCamera::drawFrame(uint8_t* yuyv, int width, int height, int frame, int64_t timeMs) {
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    const int bar = (frame * 8) % w;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = yuyv + size_t(y) * size_t(width) * 2;
        for (int x = 0; x < width; x += 2) {
            const bool onBar = x >= bar && x < bar + width / 16;
            const uint8_t luma = onBar ? 200 : uint8_t(16 + (x * 96) / w);
            row[size_t(x) * 2 + 0] = luma;
            // The factor x / w makes the tint vanish at the left: in the top row at width 640, U
            // is 128 at x = 0 and 128 - 16 = 112 at x = 320.
            row[size_t(x) * 2 + 1] = uint8_t(128 + ((y * 64) / h - 32) * x / w); // U
            row[size_t(x) * 2 + 2] = luma;
            row[size_t(x) * 2 + 3] = uint8_t(128 + (32 - (x * 64) / w) * x / w); // V
        }
    }
    // At height 480 the scale is 8: the frame number covers rows 16 to 71 and the time rows 96 to
    // 151, so the two do not overlap.
    const int scale = std::max(2, height / 60);
    drawNumber(yuyv, width, height, scale * 2, scale * 2, scale, frame);
    drawNumber(yuyv, width, height, scale * 2, scale * 12, scale, timeMs);
}

void SimulatedCamera::drawMarkFrame(uint8_t* yuyv, int width, int height) {
    static constexpr uint8_t kWhite[4] = {235, 128, 235, 128};
    const size_t pairs = size_t(width / 2) * size_t(height);
    for (size_t i = 0; i < pairs; ++i)
        std::memcpy(yuyv + i * 4, kWhite, 4);
}

std::vector<VideoNodeDirectory::Node> SimulatedCamera::nodes() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_plugged)
        return {};
    return {Node{kNode, std::nullopt, std::nullopt}};
}

bool SimulatedCamera::streaming() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streaming;
}

// The listeners are copied under m_lock and served after it is released, so m_lock and a queue's
// lock are never held together. Setting the state the camera already has sends no event.
void SimulatedCamera::setPlugged(bool plugged) {
    std::vector<std::shared_ptr<EventQueue>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_plugged == plugged)
            return;
        m_plugged = plugged;
        listeners = m_listeners;
    }
    DeviceEventSource::Event event;
    event.action = plugged ? DeviceEventSource::Event::Action::Added : DeviceEventSource::Event::Action::Removed;
    event.node = kNode;
    for (const std::shared_ptr<EventQueue>& queue : listeners) {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->events.push_back(event);
        queue->changed.notify_all();
    }
}

std::unique_ptr<DeviceEventSource> SimulatedCamera::makeEventSource() {
    auto queue = std::make_shared<EventQueue>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_listeners.push_back(queue);
    return std::make_unique<SimulatedCameraEvents>(std::move(queue));
}

int SimulatedCamera::open(const char* path, int) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::strcmp(path, kNode) != 0 || !m_plugged)
        return fail(ENOENT);
    if (m_open)
        return fail(EBUSY);
    m_open = true;
    return kFd;
}

int SimulatedCamera::close(int fd) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Unlike ioctl, close does not ask for m_plugged, so a reader can let go of a camera that was
    // pulled out. Clearing m_buffers ends the life of the pointers mmap gave.
    if (fd != kFd || !m_open)
        return fail(EBADF);
    m_open = false;
    m_streaming = false;
    m_buffers.clear();
    m_queued.clear();
    m_empty.clear();
    m_filled.clear();
    return 0;
}

int SimulatedCamera::ioctl(int fd, unsigned long request, void* argument) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (fd != kFd || !m_open)
        return fail(EBADF);
    if (!m_plugged)
        return fail(ENODEV);
    return answer(request, argument);
}

// Runs with m_lock already held by ioctl, so it must not take the lock again; takeDue and take
// rely on the same lock.
int SimulatedCamera::answer(unsigned long request, void* argument) {
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(argument);
        std::memset(caps, 0, sizeof *caps);
        std::strncpy(reinterpret_cast<char*>(caps->card), kCard, sizeof caps->card - 1);
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(argument);
        if (desc->index >= m_offered.size())
            return fail(EINVAL);
        desc->pixelformat = m_offered[desc->index];
        desc->flags = desc->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        if (!offers(size->pixel_format) || size->index >= std::size(kSizes))
            return fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = uint32_t(kSizes[size->index].first);
        size->discrete.height = uint32_t(kSizes[size->index].second);
        return 0;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (request == VIDIOC_S_FMT) {
            if (m_streaming)
                return fail(EBUSY);
            // The nearest size by pixel count wins: 800x600 is 480000 pixels, 172800 away from
            // 640x480 and 441600 from 1280x720, so the answer is 640x480.
            const long wanted = long(format->fmt.pix.width) * long(format->fmt.pix.height);
            auto best = kSizes[0];
            for (const auto& size : kSizes) {
                if (std::labs(long(size.first) * size.second - wanted) < std::labs(long(best.first) * best.second - wanted))
                    best = size;
            }
            m_width = best.first;
            m_height = best.second;
            m_pixelFormat =
                offers(format->fmt.pix.pixelformat) ? format->fmt.pix.pixelformat : m_offered.front();
        }
        const bool compressed = m_pixelFormat == V4L2_PIX_FMT_MJPEG;
        format->fmt.pix.pixelformat = m_pixelFormat;
        format->fmt.pix.width = uint32_t(m_width);
        format->fmt.pix.height = uint32_t(m_height);
        format->fmt.pix.bytesperline = compressed ? 0 : uint32_t(m_width * 2);
        format->fmt.pix.sizeimage = uint32_t(m_width * 2 * m_height);
        format->fmt.pix.field = V4L2_FIELD_NONE;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(argument);
        if (!offers(interval->pixel_format) || interval->index >= std::size(kRates))
            return fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = v4l2_fract{1, kRates[interval->index]};
        return 0;
    }
    case VIDIOC_S_PARM:
    case VIDIOC_G_PARM: {
        // Like a driver: the offered rate nearest the one asked.
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        if (request == VIDIOC_S_PARM) {
            const v4l2_fract asked = parm->parm.capture.timeperframe;
            OfferedFrameIntervals offered;
            for (uint32_t rate : kRates)
                offered.discrete.push_back({1, rate});
            // A zero numerator gives no rate, so 30 is assumed. The offered intervals all have
            // numerator 1, so the chosen denominator is the rate: 1/24 asked gives 25. It cannot
            // be 0, which the divisions by m_fps need.
            const double fps = asked.numerator ? double(asked.denominator) / asked.numerator : 30.0;
            m_fps = int(ChooseFrameInterval(offered, fps).denominator);
        }
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm->parm.capture.timeperframe = v4l2_fract{1, uint32_t(m_fps)};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(argument);
        if (m_streaming)
            return fail(EBUSY);
        req->count = std::min(req->count, 8u);
        // Buffers get the size of the format in force now, so VIDIOC_S_FMT comes first. Replacing
        // them invalidates pointers from earlier mmap calls; a count of 0 frees them all.
        m_buffers.assign(req->count, std::vector<uint8_t>(size_t(m_width) * 2 * size_t(m_height)));
        m_queued.assign(req->count, false);
        m_empty.clear();
        m_filled.clear();
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= m_buffers.size())
            return fail(EINVAL);
        if (request == VIDIOC_QUERYBUF) {
            buffer->length = uint32_t(m_buffers[buffer->index].size());
            buffer->m.offset = buffer->index * kOffsetStep;
        } else if (!m_queued[buffer->index]) {
            // Pictures due before the buffer came back are not for it.
            if (m_streaming && m_paced)
                takeDue(std::chrono::steady_clock::now());
            // The flag stays set through m_empty and m_filled until VIDIOC_DQBUF returns the
            // buffer or streaming stops, so a buffer queued twice is listed once.
            m_queued[buffer->index] = true;
            m_empty.push_back(buffer->index);
        }
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (!m_streaming)
            return fail(EAGAIN);
        const auto now = std::chrono::steady_clock::now();
        if (m_paced)
            takeDue(now);
        else if (m_filled.empty() && !m_empty.empty())
            take(now);
        if (m_filled.empty())
            return fail(EAGAIN);
        const Filled filled = m_filled.front();
        m_filled.pop_front();
        m_queued[filled.index] = false;
        // The stamp is the moment the picture was taken, not when it was fetched, split into
        // seconds and microseconds: 12345678 us becomes 12 and 345678.
        const int64_t takenUs = SyncPattern::steadyNs(filled.takenAt) / 1000;
        buffer->index = uint32_t(filled.index);
        buffer->bytesused = filled.bytesUsed;
        buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        buffer->timestamp.tv_sec = takenUs / 1000000;
        buffer->timestamp.tv_usec = takenUs % 1000000;
        // Dropped pictures use up numbers as well, so the reader sees a loss as a gap in the
        // sequence.
        buffer->sequence = uint32_t(filled.frame);
        return 0;
    }
    case VIDIOC_STREAMON:
        m_streaming = true;
        // Numbering and clock start afresh, but m_empty is kept, because buffers may be queued
        // before the stream starts.
        m_frame = 0;
        m_filled.clear();
        m_start = std::chrono::steady_clock::now();
        return 0;
    case VIDIOC_STREAMOFF:
        m_streaming = false;
        std::fill(m_queued.begin(), m_queued.end(), false);
        m_empty.clear();
        m_filled.clear();
        return 0;
    case VIDIOC_SUBSCRIBE_EVENT:
        return 0;
    default:
        return fail(ENOTTY);
    }
}

// Counted from the start of the stream, so rounding does not add up: at 30 frames a second, frame
// 1 is at 33333 us and frame 30 at exactly 1000000 us. The 64-bit product is needed from frame
// 2148 on.
std::chrono::steady_clock::time_point SimulatedCamera::takenAt(int frame) const {
    return m_start + std::chrono::microseconds(int64_t(frame) * 1000000 / m_fps);
}

// Brings the camera up to date with the clock. With one empty buffer at 30 frames a second and a
// first call 100 ms after the start, frames 0 to 3 are due: frame 0 is taken, the other three are
// dropped. Both branches advance m_frame, which ends the loop.
void SimulatedCamera::takeDue(std::chrono::steady_clock::time_point now) {
    for (auto at = takenAt(m_frame); at <= now; at = takenAt(m_frame)) {
        if (m_empty.empty()) {
            ++m_dropped;
            ++m_frame;
        } else {
            take(at);
        }
    }
}

// Needs a buffer in m_empty. The time drawn into the picture follows from the frame number and
// rate, so an unpaced stream shows the same times however fast it is read. A time of -1 asks
// fillBuffer for the mark picture, which only a paced stream gets.
void SimulatedCamera::take(std::chrono::steady_clock::time_point at) {
    const size_t index = m_empty.front();
    m_empty.pop_front();
    const int64_t timeUs = int64_t(m_frame) * 1000000 / m_fps;
    const bool mark = m_paced && SyncPattern::isMarkPicture(SyncPattern::steadyNs(at), 1000000000 / m_fps);
    m_filled.push_back({index, fillBuffer(index, m_frame, mark ? -1 : timeUs), m_frame, at});
    ++m_frame;
}

int SimulatedCamera::droppedPictures() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dropped;
}

// Returns the number of bytes used. A compressed picture is drawn in m_scratch and then encoded
// into the buffer; 0 means that it did not encode or did not fit.
uint32_t SimulatedCamera::fillBuffer(size_t index, int frame, int64_t timeUs) {
    std::vector<uint8_t>& buffer = m_buffers[index];
    const bool compressed = m_pixelFormat == V4L2_PIX_FMT_MJPEG;
    if (compressed)
        m_scratch.resize(buffer.size());
    uint8_t* picture = compressed ? m_scratch.data() : buffer.data();
    if (!compressed && m_replay && m_width == m_replayWidth && m_height == m_replayHeight) {
        const size_t pictures = m_replayBytes / buffer.size();
        // The file repeats: with 3 pictures, frame 7 shows picture 1. Replay takes the place of
        // the mark picture too.
        std::memcpy(picture, m_replay + size_t(frame) % pictures * buffer.size(), buffer.size());
        return uint32_t(buffer.size());
    }
    if (timeUs < 0)
        drawMarkFrame(picture, m_width, m_height);
    else
        drawFrame(picture, m_width, m_height, frame, timeUs / 1000);
    if (!compressed)
        return uint32_t(buffer.size());
    if (!m_encoder)
        m_encoder = std::make_unique<MjpegEncoder>();
    return uint32_t(m_encoder->encode(picture, m_width, m_height, buffer.data(), buffer.size()));
}

void* SimulatedCamera::mmap(size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> lock(m_lock);
    const size_t index = size_t(offset) / kOffsetStep;
    if (fd != kFd || index >= m_buffers.size() || length > m_buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // The pointer leads straight into the buffer's vector, so the reader sees what fillBuffer
    // writes without a copy, and munmap has nothing to undo.
    return m_buffers[index].data();
}

int SimulatedCamera::munmap(void*, size_t) {
    return 0;
}

// Looks at the first descriptor only. The waiting is done without m_lock, so other threads can
// unplug, queue or stop meanwhile; the state is therefore checked again after the sleep for a due
// picture.
int SimulatedCamera::poll(pollfd* fds, unsigned, int timeoutMs) {
    fds->revents = 0;
    std::chrono::steady_clock::time_point next;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_plugged) {
            fds->revents = POLLERR;
            return 1;
        }
        if (m_streaming && m_paced)
            takeDue(std::chrono::steady_clock::now());
        const bool ready = m_streaming && (!m_filled.empty() || (!m_paced && !m_empty.empty()));
        if (ready) {
            fds->revents = POLLIN;
            return 1;
        }
        if (!m_streaming || m_empty.empty()) {
            next = {}; // nothing queued: the reader returns buffers only after handing them on
        } else {
            next = takenAt(m_frame);
        }
    }
    if (next == std::chrono::steady_clock::time_point{}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return 0;
    }
    // Sleeps until the next picture is due or the time is up, whichever is first. Only a paced
    // camera gets here, since an unpaced one with a queued buffer was ready above.
    std::this_thread::sleep_until(std::min(next, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)));
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_plugged) {
        fds->revents = POLLERR;
        return 1;
    }
    if (m_streaming)
        takeDue(std::chrono::steady_clock::now());
    if (!m_streaming || m_filled.empty())
        return 0;
    fds->revents = POLLIN;
    return 1;
}

// The node offers streaming only, as its VIDIOC_QUERYCAP answer says, so reading fails.
ssize_t SimulatedCamera::read(int, void*, size_t) {
    errno = EINVAL;
    return -1;
}
