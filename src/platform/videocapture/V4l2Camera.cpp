/*
 * Captures pictures from a V4L2 device node and hands them to a receiver on a thread of its own.
 * The calls go in order: open, negotiate, start, stop, close. Negotiation settles format, size and
 * rate and fills the geometry fields that the conversion relies on. The polling thread then takes
 * pictures by mmap streaming or read, repacks NV12, decodes motion JPEG and passes the result on
 * through hand. When the source changes, the same thread takes the new format and rebuilds the
 * buffers.
 */
#include "platform/videocapture/V4l2Camera.h"

#include "Control/DebugLog.h"
#include "platform/videocapture/DeviceText.h"
#include "platform/videocapture/FrameRateChoice.h"
#include "platform/videocapture/MjpegDecoder.h"
#include "platform/videocapture/VideoSyscalls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>

namespace {

// VideoFrame::Format values the capture layer builds frames of.
constexpr int kFormatYuv12 = 5;
constexpr int kFormatUyvy = 6;
constexpr int kFormatYuvs422 = 9;

// Puts the first character in the highest byte, so 'yuvs' becomes 0x79757673. V4L2's own codes put
// it in the lowest, so the two kinds cannot be compared.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

// Serves both as order of preference and as the list of formats setFormat accepts. YUYV and UYVY
// pass through untouched, while NV12 is repacked and motion JPEG decoded. A format added here also
// needs a branch in deliver.
const uint32_t kPreferred[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_MJPEG};

// Compares width over height within 0.01: 1366x768 (1.779) matches 1280x720 (1.778), 1280x800
// (1.6) does not. A height of zero or less matches nothing.
bool sameAspect(int w1, int h1, int w2, int h2) {
    return h1 > 0 && h2 > 0 && std::fabs(double(w1) / h1 - double(w2) / h2) <= 0.01;
}

} // namespace

V4l2Camera::V4l2Camera(VideoSyscalls& calls, std::string node) : m_calls(calls), m_node(std::move(node)) {}

V4l2Camera::~V4l2Camera() {
    stop();
    close();
}

int V4l2Camera::xioctl(unsigned long request, void* argument) {
    int result;
    do {
        result = m_calls.ioctl(m_fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

bool V4l2Camera::open() {
    // Tries a second time, without a wait, when the node is busy; another error ends the loop. A
    // camera already open skips it and is only queried again.
    for (int attempt = 0; attempt < 2 && m_fd < 0; ++attempt) {
        m_fd = m_calls.open(m_node.c_str(), O_RDWR | O_NONBLOCK);
        if (m_fd < 0 && errno != EBUSY)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_errorCode = error == EBUSY ? kErrorBusy : kErrorOpen;
        m_errorText = std::strerror(error);
        DebugLog("V4l2Camera: cannot open %s (%s)", m_node, m_errorText);
        return false;
    }
    v4l2_capability caps{};
    if (xioctl(VIDIOC_QUERYCAP, &caps) < 0 || !(caps.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        m_errorCode = kErrorOpen;
        m_errorText = "not a capture device";
        DebugLog("V4l2Camera: %s is not a video capture device", m_node);
        close();
        return false;
    }
    m_cardName = printableDeviceText(caps.card, sizeof caps.card);
    m_offersRead = caps.capabilities & V4L2_CAP_READWRITE;
    return true;
}

void V4l2Camera::close() {
    if (m_fd >= 0) {
        // Comes before the close because handing the driver's buffers back needs the open
        // descriptor.
        unmapBuffers();
        m_calls.close(m_fd);
        m_fd = -1;
    }
}

// Asks the driver for a format and records its answer, which may differ from the request in size
// and even in pixel format. The geometry fields change only after the checks, so a refused format
// leaves the former ones in place.
bool V4l2Camera::setFormat(uint32_t pixelFormat, int width, int height) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = uint32_t(std::max(0, width));
    format.fmt.pix.height = uint32_t(std::max(0, height));
    format.fmt.pix.field = V4L2_FIELD_ANY;
    int result = xioctl(VIDIOC_S_FMT, &format);
    if (result < 0 && errno == EBUSY)
        result = xioctl(VIDIOC_S_FMT, &format);
    if (result < 0) {
        m_errorCode = errno == EBUSY ? kErrorBusy : kErrorOpen;
        m_errorText = std::strerror(errno);
        DebugLog("V4l2Camera: %s refuses the format (%s)", m_node, m_errorText);
        return false;
    }
    const v4l2_pix_format& pix = format.fmt.pix;
    if (pix.width == 0 || pix.height == 0 || pix.width > 16384 || pix.height > 16384 ||
        std::find(std::begin(kPreferred), std::end(kPreferred), pix.pixelformat) == std::end(kPreferred)) {
        DebugLog("V4l2Camera: %s answers an unusable format %ux%u", m_node, pix.width, pix.height);
        return false;
    }
    const bool compressed = pix.pixelformat == V4L2_PIX_FMT_MJPEG;
    if (compressed && !m_mjpeg)
        m_mjpeg = std::make_unique<MjpegDecoder>();
    if (compressed && !m_mjpeg->isOpen())
        return false;
    // Covers drivers that report too small a line or image size, zero included. For 640x480 YUYV a
    // reported 0 becomes 1280 bytes a line and 614400 in all; NV12 gets 640 and 460800. Compressed
    // pictures have no fixed line and get at least two bytes a pixel.
    const uint32_t minimumLine = compressed ? 0 : pix.pixelformat == V4L2_PIX_FMT_NV12 ? pix.width : pix.width * 2;
    m_width = int(pix.width);
    m_height = int(pix.height);
    m_pixelFormat = pix.pixelformat;
    m_bytesPerLine = int(std::max(pix.bytesperline, minimumLine));
    const uint64_t planeBytes = uint64_t(m_bytesPerLine) * pix.height;
    const uint64_t least = compressed ? uint64_t(pix.width) * pix.height * 2
                                      : pix.pixelformat == V4L2_PIX_FMT_NV12 ? planeBytes * 3 / 2 : planeBytes;
    m_sizeImage = uint32_t(std::max<uint64_t>(pix.sizeimage, least));
    m_interlaced = pix.field == V4L2_FIELD_INTERLACED || pix.field == V4L2_FIELD_INTERLACED_TB ||
                   pix.field == V4L2_FIELD_INTERLACED_BT;
    if (pix.pixelformat == V4L2_PIX_FMT_NV12)
        m_repacked.assign(size_t(pix.width) * pix.height * 3 / 2, 0);
    return true;
}

// Picks size and format in three steps: the exact size in a preferred format, else the nearest
// area of the same aspect, else the requested size put to the driver format by format. With
// 1280x720 asked, an exact motion-JPEG size wins over a nearby YUYV one.
bool V4l2Camera::negotiate(int width, int height, double fps) {
    if (m_fd < 0)
        return false;
    std::vector<uint32_t> offered;
    for (v4l2_fmtdesc desc{0, V4L2_BUF_TYPE_VIDEO_CAPTURE, 0, {}, 0, 0, {}}; xioctl(VIDIOC_ENUM_FMT, &desc) == 0;
         ++desc.index) {
        offered.push_back(desc.pixelformat);
        if (desc.index > 64)
            break;
    }
    struct Candidate {
        uint32_t format;
        int width, height;
    };
    std::vector<Candidate> sizes;
    for (uint32_t wanted : kPreferred) {
        if (std::find(offered.begin(), offered.end(), wanted) == offered.end())
            continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = wanted;
        for (; xioctl(VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 256; ++size.index) {
            // Stepwise and continuous ranges add no candidate; a camera that lists nothing else
            // reaches the last step, where the driver may adjust the requested size.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE && size.discrete.width > 0 && size.discrete.height > 0)
                sizes.push_back({wanted, int(size.discrete.width), int(size.discrete.height)});
        }
    }
    const Candidate* chosen = nullptr;
    for (const Candidate& c : sizes) {
        if (c.width == width && c.height == height) {
            chosen = &c;
            break;
        }
    }
    if (!chosen) {
        long best = -1;
        for (const Candidate& c : sizes) {
            if (!sameAspect(c.width, c.height, width, height))
                continue;
            const long distance = std::labs(long(c.width) * c.height - long(width) * height);
            // For 1280x720 (921600 pixels), 640x360 is 691200 away and 1920x1080 is 1152000, so
            // the smaller wins. The strict comparison leaves a tie with the format earlier in
            // kPreferred.
            if (best < 0 || distance < best) {
                best = distance;
                chosen = &c;
            }
        }
        if (chosen)
            DebugLog("V4l2Camera: %s has no %dx%d, nearest of the same aspect is %dx%d", m_node, width, height,
                     chosen->width, chosen->height);
    }
    bool ok = false;
    if (chosen) {
        ok = setFormat(chosen->format, chosen->width, chosen->height);
    } else {
        for (uint32_t wanted : kPreferred) {
            if (std::find(offered.begin(), offered.end(), wanted) != offered.end() && setFormat(wanted, width, height)) {
                ok = true;
                break;
            }
        }
    }
    if (!ok) {
        DebugLog("V4l2Camera: %s offers no format this program reads", m_node);
        return false;
    }
    // The rate comes after the format because the offered intervals are asked for the pixel format
    // and size just recorded.
    askRate(fps);
    readPixelAspect();
    return true;
}

void V4l2Camera::readPixelAspect() {
    v4l2_cropcap crop{};
    crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const bool known = xioctl(VIDIOC_CROPCAP, &crop) == 0 && crop.pixelaspect.numerator > 0 &&
                       crop.pixelaspect.denominator > 0;
    m_aspectNumerator = known ? int(crop.pixelaspect.numerator) : 1;
    m_aspectDenominator = known ? int(crop.pixelaspect.denominator) : 1;
}

// Gives the height that shows the picture undistorted on square pixels at unchanged width. V4L2
// states the aspect as height over width: 576 lines at 54/59 become 527. Results outside 1 to
// 16384 fall back to the real height.
int V4l2Camera::squarePixelHeight() const {
    const int height = m_height.load();
    if (m_aspectNumerator == m_aspectDenominator || height <= 0)
        return height;
    const int64_t corrected = int64_t(height) * m_aspectNumerator / m_aspectDenominator;
    return corrected >= 1 && corrected <= 16384 ? int(corrected) : height;
}

OfferedFrameIntervals V4l2Camera::offeredIntervals() {
    OfferedFrameIntervals offered;
    v4l2_frmivalenum interval{};
    interval.pixel_format = m_pixelFormat.load();
    interval.width = uint32_t(m_width.load());
    interval.height = uint32_t(m_height.load());
    for (; interval.index < 64 && xioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            offered.discrete.push_back({interval.discrete.numerator, interval.discrete.denominator});
            continue;
        }
        // A stepwise or continuous range is a single entry holding the bounds of all intervals, so
        // the loop ends here. The shortest interval is the highest rate.
        offered.shortest = {interval.stepwise.min.numerator, interval.stepwise.min.denominator};
        offered.longest = {interval.stepwise.max.numerator, interval.stepwise.max.denominator};
        break;
    }
    return offered;
}

// Asks for the interval ChooseFrameInterval picks, or just reads the current one when fps is zero
// or less. The driver may settle on another interval, so the stored one comes from its answer.
void V4l2Camera::askRate(double fps) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fps > 0) {
        const OfferedFrameIntervals offered = offeredIntervals();
        const FrameInterval chosen = ChooseFrameInterval(offered, fps);
        if (!offered.empty() && std::fabs(chosen.fps() - fps) > fps * 0.01)
            DebugLog("V4l2Camera: %s offers no %.2f frames a second at %dx%d, the nearest is %.2f", m_node, fps,
                     m_width.load(), m_height.load(), chosen.fps());
        parm.parm.capture.timeperframe = {chosen.numerator, chosen.denominator};
        if (xioctl(VIDIOC_S_PARM, &parm) < 0) {
            DebugLog("V4l2Camera: %s refuses the rate of %.2f frames a second (%s), it keeps its own", m_node,
                     chosen.fps(), std::strerror(errno));
            // Cleared for a fresh query; setting fps to zero then leads to VIDIOC_G_PARM, which
            // reads the rate the driver kept.
            parm = v4l2_streamparm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            fps = 0;
        }
    }
    if (fps <= 0 && xioctl(VIDIOC_G_PARM, &parm) < 0)
        return; // the interval stays the one last known
    const v4l2_fract& got = parm.parm.capture.timeperframe;
    if (got.numerator == 0 || got.denominator == 0)
        return;
    // Both halves change under the lock, so frameInterval cannot pair the numerator of one rate
    // with the denominator of another.
    std::lock_guard<std::mutex> lock(m_intervalLock);
    m_intervalNumerator = long(got.numerator);
    m_intervalDenominator = long(got.denominator);
}

void V4l2Camera::frameInterval(long& numerator, long& denominator) const {
    std::lock_guard<std::mutex> lock(m_intervalLock);
    numerator = m_intervalNumerator;
    denominator = m_intervalDenominator;
}

// Maps and queues the buffers. The driver may grant another count than requested, so its answer
// bounds the loop. A failure midway leaves the buffers mapped so far in m_buffers, and
// unmapBuffers has to release them.
bool V4l2Camera::mapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
        DebugLog("V4l2Camera: %s gives no buffers (%s)", m_node, std::strerror(errno));
        return false;
    }
    for (uint32_t i = 0; i < request.count && i < 32; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(VIDIOC_QUERYBUF, &buffer) < 0 || buffer.length == 0)
            return false;
        void* address = m_calls.mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(buffer.m.offset));
        if (address == MAP_FAILED)
            return false;
        m_buffers.push_back({address, buffer.length});
        if (xioctl(VIDIOC_QBUF, &buffer) < 0)
            return false;
    }
    return true;
}

void V4l2Camera::unmapBuffers() {
    for (const Mapped& mapped : m_buffers)
        m_calls.munmap(mapped.address, mapped.length);
    m_buffers.clear();
    if (m_fd >= 0) {
        // A request with a count of zero frees the driver's buffers; while they exist, drivers
        // commonly refuse a new format with EBUSY.
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        xioctl(VIDIOC_REQBUFS, &release);
    }
}

bool V4l2Camera::streamOn() {
    m_lastSequence = -1; // a stream numbers its buffers from its start
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    int result = xioctl(VIDIOC_STREAMON, &type);
    if (result < 0 && errno == EBUSY)
        result = xioctl(VIDIOC_STREAMON, &type);
    if (result < 0) {
        m_errorCode = errno == EBUSY ? kErrorBusy : kErrorOpen;
        m_errorText = std::strerror(errno);
        DebugLog("V4l2Camera: %s does not stream (%s)", m_node, m_errorText);
        return false;
    }
    return true;
}

void V4l2Camera::streamOff() {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(VIDIOC_STREAMOFF, &type);
}

// A loop that ended by itself leaves m_running set, so start returns false until stop has joined
// the old thread. Assigning over a joinable std::thread would end the program.
bool V4l2Camera::start(Receiver receiver) {
    if (m_fd < 0 || m_running.load())
        return false;
    m_receiver = std::move(receiver);
    m_dropped = 0;
    m_failedDequeues = 0;
    m_unplugged = false;
    m_ended = false;
    v4l2_event_subscription subscription{};
    subscription.type = V4L2_EVENT_SOURCE_CHANGE;
    xioctl(VIDIOC_SUBSCRIBE_EVENT, &subscription); // optional: drivers without it never change size
    if (m_readIo) {
        if (!m_offersRead) {
            m_errorCode = kErrorOpen;
            m_errorText = "no read I/O";
            DebugLog("V4l2Camera: %s does not offer read I/O", m_node);
            return false;
        }
        m_readBuffer.assign(m_sizeImage, 0);
    } else if (!mapBuffers() || !streamOn()) {
        unmapBuffers();
        return false;
    }
    m_running = true;
    m_thread = std::thread([this] { pollLoop(); });
    return true;
}

// Clears the flag, waits for the thread and only then stops the stream and unmaps, because the
// thread may still be reading a mapped buffer. The poll timeout keeps an idle wait to about 100
// ms. Must not be called from the receiver, which runs on the thread being joined.
void V4l2Camera::stop() {
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0 && !m_readIo && !m_buffers.empty()) {
        streamOff();
        unmapBuffers();
    }
}

void V4l2Camera::pollLoop() {
    pollUntilStopped();
    // A flag still set here means the loop left on its own, after an unplugging or a failed change
    // of format, and not because of stop.
    m_ended = m_running.load();
}

void V4l2Camera::pollUntilStopped() {
    while (m_running.load()) {
        pollfd descriptor{m_fd, short(POLLIN | POLLPRI), 0};
        const int ready = m_calls.poll(&descriptor, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // The node is gone or broken: one line, the stream ends.
            DebugLog("V4l2Camera: %s stopped delivering, taken as unplugged", m_node);
            m_unplugged = true;
            break;
        }
        if (ready == 0)
            continue;
        // A format change is handled before the picture. The POLLIN seen in this round may then be
        // out of date; the descriptor is non-blocking, so the dequeue gives EAGAIN and the loop
        // goes on.
        if (descriptor.revents & POLLPRI) {
            v4l2_event event{};
            if (xioctl(VIDIOC_DQEVENT, &event) == 0 && event.type == V4L2_EVENT_SOURCE_CHANGE && !renegotiate())
                break;
        }
        if ((descriptor.revents & POLLIN) && !(m_readIo ? readOne() : dequeueOne()))
            break;
    }
}

// Stops the stream and frees the buffers first, since the format cannot change under them. The
// driver's current format then goes through setFormat for the same checks as at the start, and new
// buffers are made. False ends the capture.
bool V4l2Camera::renegotiate() {
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!m_readIo) {
        streamOff();
        unmapBuffers();
    }
    const bool taken =
        xioctl(VIDIOC_G_FMT, &current) == 0 &&
        setFormat(current.fmt.pix.pixelformat, int(current.fmt.pix.width), int(current.fmt.pix.height));
    if (taken && m_readIo)
        m_readBuffer.assign(m_sizeImage, 0);
    if (!taken || (!m_readIo && (!mapBuffers() || !streamOn()))) {
        DebugLog("V4l2Camera: %s changed its picture to one this program cannot take, capture ends", m_node);
        return false;
    }
    DebugLog("V4l2Camera: %s now delivers %dx%d", m_node, m_width.load(), m_height.load());
    return true;
}

// Returns false only when the device is gone; other failures keep the loop running. Read I/O
// carries no timestamp or sequence number, so the time is taken right after the read and lost
// pictures are not counted.
bool V4l2Camera::readOne() {
    const ssize_t got = m_calls.read(m_fd, m_readBuffer.data(), m_readBuffer.size());
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return true;
        if (errno == ENODEV) {
            DebugLog("V4l2Camera: %s was unplugged", m_node);
            m_unplugged = true;
            return false;
        }
        m_badBufferLog.log("V4l2Camera: %s: read failed (%s)", m_node, std::strerror(errno));
        return true;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    m_monotonicStamps = true;
    deliver(m_readBuffer.data(), uint32_t(got), int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    return true;
}

bool V4l2Camera::currentSize(int& width, int& height) {
    if (m_fd < 0)
        return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_G_FMT, &format) < 0 || format.fmt.pix.width > 16384 || format.fmt.pix.height > 16384)
        return false;
    width = int(format.fmt.pix.width);
    height = int(format.fmt.pix.height);
    return true;
}

// Takes one filled buffer, delivers it and queues it again. False means the device counts as
// unplugged: on ENODEV, or when failures in a row reach kFailedDequeuesForGone. EAGAIN is not
// counted as a failure.
bool V4l2Camera::dequeueOne() {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN)
            return true;
        if (errno == ENODEV || ++m_failedDequeues >= kFailedDequeuesForGone) {
            DebugLog("V4l2Camera: %s was unplugged (%s)", m_node, std::strerror(errno));
            m_unplugged = true;
            return false;
        }
        m_badBufferLog.log("V4l2Camera: %s: no buffer (%s)", m_node, std::strerror(errno));
        return true;
    }
    m_failedDequeues = 0;
    // Done before the checks below, since a damaged buffer has a sequence number too and would
    // otherwise show up as a gap later.
    countDropped(buffer.sequence);
    if (buffer.index >= m_buffers.size()) {
        m_badBufferLog.log("V4l2Camera: %s hands back buffer %u of %d", m_node, buffer.index, int(m_buffers.size()));
        return true;
    }
    const Mapped& mapped = m_buffers[buffer.index];
    const int64_t timeUs = int64_t(buffer.timestamp.tv_sec) * 1000000 + buffer.timestamp.tv_usec;
    m_monotonicStamps = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused <= mapped.length)
        deliver(static_cast<const uint8_t*>(mapped.address), buffer.bytesused, timeUs);
    else
        m_badBufferLog.log("V4l2Camera: %s: buffer of %u bytes in %u dropped", m_node, buffer.bytesused,
                           unsigned(mapped.length));
    // Queued again only after deliver returns: YUYV and UYVY pictures point straight into the
    // mapping, so the receiver has to copy what it wants to keep. Damaged buffers go back too, or
    // the driver would run short of them.
    xioctl(VIDIOC_QBUF, &buffer);
    return true;
}

void V4l2Camera::deliver(const uint8_t* bytes, uint32_t used, int64_t timeUs) {
    const int width = m_width.load();
    const int height = m_height.load();
    const uint32_t format = m_pixelFormat.load();
    if (format == V4L2_PIX_FMT_MJPEG) {
        deliverMjpeg(bytes, used, timeUs);
        return;
    }
    const bool planar = format == V4L2_PIX_FMT_NV12;
    // Lines may carry padding, so the length is checked against the stride and not the width. NV12
    // adds half as many chroma rows: 640 bytes by 480 rows need 460800.
    const uint64_t needed = planar ? uint64_t(m_bytesPerLine) * height * 3 / 2 : uint64_t(m_bytesPerLine) * height;
    if (used < needed) {
        m_badBufferLog.log("V4l2Camera: %s: short buffer (%u of %llu bytes) dropped", m_node, used,
                           (unsigned long long)needed);
        return;
    }
    // Skips the first m_dropFirst pictures after a start; short buffers were turned away above and
    // do not use up the count.
    if (m_dropped < m_dropFirst) {
        ++m_dropped;
        return;
    }
    V4l2Picture picture;
    picture.width = width;
    picture.height = height;
    picture.timeUs = timeUs;
    if (format == V4L2_PIX_FMT_YUYV || format == V4L2_PIX_FMT_UYVY) {
        picture.data = bytes;
        picture.size = int(used);
        picture.bytesPerRow = m_bytesPerLine;
        picture.format = format == V4L2_PIX_FMT_YUYV ? kFormatYuvs422 : kFormatUyvy;
        picture.macFourcc = format == V4L2_PIX_FMT_YUYV ? fourcc('y', 'u', 'v', 's') : fourcc('2', 'v', 'u', 'y');
    } else if (planar) {
        // NV12's interleaved chroma into the separate U and V planes of planar 4:2:0.
        uint8_t* y = m_repacked.data();
        // The planes follow each other without padding: at 640x480, U starts at byte 307200 and V
        // at 384000, of 460800 in all.
        uint8_t* u = y + size_t(width) * height;
        uint8_t* v = u + size_t(width / 2) * (height / 2);
        for (int row = 0; row < height; ++row)
            std::memcpy(y + size_t(row) * width, bytes + size_t(row) * m_bytesPerLine, size_t(width));
        const uint8_t* chroma = bytes + size_t(m_bytesPerLine) * height;
        for (int row = 0; row < height / 2; ++row) {
            // Source chroma rows keep the luma stride, while a target row is half the width: U0 V0
            // U1 V1 becomes U0 U1 in one plane and V0 V1 in the other.
            const uint8_t* in = chroma + size_t(row) * m_bytesPerLine;
            for (int col = 0; col < width / 2; ++col) {
                u[size_t(row) * (width / 2) + col] = in[2 * col];
                v[size_t(row) * (width / 2) + col] = in[2 * col + 1];
            }
        }
        picture.data = m_repacked.data();
        picture.size = int(m_repacked.size());
        picture.bytesPerRow = width;
        picture.format = kFormatYuv12;
        picture.macFourcc = fourcc('y', '4', '2', '0');
    } else {
        m_unknownFormatLog.log("V4l2Camera: %s delivers an unknown format %08x", m_node, format);
        return;
    }
    hand(picture);
}

// Derives losses from holes in the driver's numbering: 7 followed by 10 means two lost. The first
// buffer of a stream has nothing to compare with. A number that goes back or leaps by more than a
// million adds nothing, but counting goes on from it.
void V4l2Camera::countDropped(uint32_t sequence) {
    const int64_t gap = m_lastSequence >= 0 ? int64_t(sequence) - m_lastSequence - 1 : 0;
    m_lastSequence = sequence;
    if (gap <= 0 || gap > 1000000)
        return;
    m_pendingDropped += int(gap);
    const int total = m_deviceDropped.fetch_add(int(gap)) + int(gap);
    m_droppedLog.log("V4l2Camera: %s dropped %d pictures that came while the reader had no buffer (%d in all)", m_node,
                     int(gap), total);
}

// Pictures reach the receiver through here, on the polling thread. Without monotonic stamps
// capturedUs is -1, while timeUs keeps the given value. Losses since the last handed picture
// travel with this one, and the counter then starts over.
void V4l2Camera::hand(const V4l2Picture& picture) {
    V4l2Picture handed = picture;
    handed.capturedUs = m_monotonicStamps ? picture.timeUs : -1;
    handed.droppedBefore = m_pendingDropped;
    m_pendingDropped = 0;
    if (m_receiver)
        m_receiver(handed);
    m_delivered.fetch_add(1);
}

void V4l2Camera::deliverMjpeg(const uint8_t* bytes, uint32_t used, int64_t timeUs) {
    // Skipped before decoding, which saves the work; unlike in deliver, damaged pictures therefore
    // use up the count as well.
    if (m_dropped < m_dropFirst) {
        ++m_dropped;
        return;
    }
    MjpegDecoder::Output decoded;
    const int width = m_width.load();
    const int height = m_height.load();
    // A damaged picture never reaches hand, so the losses pending at that point stay for the next
    // good one.
    if (!m_mjpeg->decode(bytes, int(used), width, height, decoded)) {
        m_badBufferLog.log("V4l2Camera: %s: damaged motion-JPEG picture of %u bytes dropped", m_node, used);
        return;
    }
    V4l2Picture picture;
    picture.data = decoded.data;
    picture.size = decoded.size;
    picture.bytesPerRow = decoded.bytesPerRow;
    picture.width = width;
    picture.height = height;
    picture.timeUs = timeUs;
    if (decoded.layout == MjpegDecoder::Layout::Yuyv) {
        picture.format = kFormatYuvs422;
        picture.macFourcc = fourcc('y', 'u', 'v', 's');
    } else {
        picture.format = kFormatYuv12;
        picture.macFourcc = fourcc('y', '4', '2', '0');
    }
    hand(picture);
}
