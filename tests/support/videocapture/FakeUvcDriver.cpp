/*
 * Emulates a V4L2 capture device in memory, behind the usual system calls. A test adds nodes and
 * scripts frames; the capture code opens a node, sets a format, requests, maps and queues buffers,
 * turns streaming on, then alternates poll with dequeuing, or calls read instead. Both ways take
 * frames from the front of the same script. m_lock guards the whole state, and m_changed wakes a
 * waiting poll or waitUntilConsumed when that state moves on.
 */
#include "support/videocapture/FakeUvcDriver.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>

namespace {

constexpr int kFd = 42;
// Spacing of the map offsets that VIDIOC_QUERYBUF hands out, which mmap divides by to find the
// buffer again: buffer 2 gets offset 33554432, and that divided by 16777216 is 2. A buffer has to
// be smaller than this step for real offsets not to overlap.
constexpr uint32_t kOffsetStep = 1u << 24;

// Follows the system call convention: the reason goes to errno and the result is -1.
int fail(int error) {
    errno = error;
    return -1;
}

} // namespace

void FakeUvcDriver::addNode(const std::string& path, Node node) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodes[path] = std::move(node);
}

// Call this after addNode, which replaces the whole entry and with it the count set here. With a
// count of 2, the next two opens fail with EBUSY and the third succeeds.
void FakeUvcDriver::setBusyOpens(const std::string& path, int count) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodes[path].busyOpens = count;
}

void FakeUvcDriver::script(const std::vector<Frame>& frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    // New frames go behind those not yet taken, so a test can script in several steps while the
    // reader runs.
    m_script.insert(m_script.end(), frames.begin(), frames.end());
    m_changed.notify_all();
}

// An empty script is not enough, because the reader may still be working on the last frame;
// m_frameOut stays set until it comes back with another call. An unplugged device ends the wait as
// well, since frames scripted behind the unplug will not be taken.
void FakeUvcDriver::waitUntilConsumed() {
    std::unique_lock<std::mutex> lock(m_lock);
    // Bounded so that a broken layer fails the test instead of hanging it.
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return (m_script.empty() && !m_frameOut) || m_gone; });
}

// Called with m_lock held. The reader's next ioctl, poll, read or close is taken as the sign that
// it is done with the frame it was given.
void FakeUvcDriver::readerReturned() {
    if (m_frameOut) {
        m_frameOut = false;
        m_changed.notify_all();
    }
}

std::vector<uint32_t> FakeUvcDriver::formatRequests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_formatRequests;
}

std::vector<std::pair<uint32_t, uint32_t>> FakeUvcDriver::rateRequests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rateRequests;
}

uint32_t FakeUvcDriver::lastRateDenominator() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rateDenominator;
}

int FakeUvcDriver::openCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_opens;
}

int FakeUvcDriver::mapped() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(std::count_if(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.mapped; }));
}

bool FakeUvcDriver::streaming() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streaming;
}

int FakeUvcDriver::open(const char* path, int) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Failed attempts count too, so a test can see retries.
    ++m_opens;
    auto node = m_nodes.find(path);
    if (node == m_nodes.end())
        return fail(ENOENT);
    if (node->second.busyOpens > 0) {
        --node->second.busyOpens;
        return fail(EBUSY);
    }
    m_open = &node->second;
    // Opening again brings an unplugged device back, with the rest of the script still in place.
    m_gone = false;
    // Only a driver without a format yet takes the node's first one. A format set earlier survives
    // close and the next open.
    if (m_width == 0 && !m_open->formats.empty() && !m_open->formats.front().sizes.empty()) {
        // A driver starts out with a format of its own.
        m_fourcc = m_open->formats.front().fourcc;
        m_width = m_open->formats.front().sizes.front().first;
        m_height = m_open->formats.front().sizes.front().second;
    }
    return kFd;
}

int FakeUvcDriver::close(int fd) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (fd != kFd)
        return fail(EBADF);
    // Buffers, control values and the remaining script are kept. Streaming stops, and a frame
    // still out counts as finished.
    m_open = nullptr;
    m_streaming = false;
    readerReturned();
    return 0;
}

// NV12 has one byte per pixel in its luma rows; any other format is treated as packed with two
// bytes per pixel.
int FakeUvcDriver::bytesPerLine() const {
    return m_fourcc == V4L2_PIX_FMT_NV12 ? m_width : m_width * 2;
}

// NV12 adds a half-height chroma plane to the luma plane: 640x480 gives 640 * 480 * 3 / 2 = 460800
// bytes. The two-byte formats give 1280 * 480 = 614400.
size_t FakeUvcDriver::imageSize() const {
    const size_t line = size_t(bytesPerLine());
    return m_fourcc == V4L2_PIX_FMT_NV12 ? line * size_t(m_height) * 3 / 2 : line * size_t(m_height);
}

int FakeUvcDriver::ioctl(int fd, unsigned long request, void* argument) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (fd != kFd || !m_open)
        return fail(EBADF);
    readerReturned();
    const int result = answer(request, argument);
    // Requests such as queueing a buffer or starting the stream can make a poll on another thread
    // ready, so waiters are woken after each one.
    m_changed.notify_all();
    return result;
}

// Called with m_lock held and a node open. After an unplug each request fails with ENODEV until
// the device is opened again.
int FakeUvcDriver::answer(unsigned long request, void* argument) {
    if (m_gone)
        return fail(ENODEV);
    const Node& node = *m_open;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(argument);
        std::memset(caps, 0, sizeof *caps);
        std::strncpy(reinterpret_cast<char*>(caps->card), node.card.c_str(), sizeof caps->card - 1);
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | (node.readIo ? V4L2_CAP_READWRITE : 0);
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* query = static_cast<v4l2_queryctrl*>(argument);
        // With the NEXT_CTRL flag the answer is the smallest id above the given one, whatever
        // order the node lists its controls in: among 5, 9 and 7, asking after 5 finds 7. Asking
        // after the largest id gives EINVAL, which ends the enumeration. Without the flag the id
        // must match exactly.
        const bool following = query->id & V4L2_CTRL_FLAG_NEXT_CTRL;
        const uint32_t wanted = query->id & ~uint32_t(V4L2_CTRL_FLAG_NEXT_CTRL);
        const Control* found = nullptr;
        for (const Control& control : node.controls) {
            if (following ? control.id > wanted && (!found || control.id < found->id) : control.id == wanted)
                found = &control;
        }
        if (!found)
            return fail(EINVAL);
        std::memset(query, 0, sizeof *query);
        query->id = found->id;
        query->type = found->type;
        // Copied by length: a name that fills the field leaves no terminating zero, so the reader
        // has to stop at the field's size.
        std::memcpy(query->name, found->name.data(), std::min(found->name.size(), sizeof query->name));
        query->minimum = found->minimum;
        query->maximum = found->maximum;
        query->step = found->step;
        query->default_value = found->defaultValue;
        query->flags = found->flags;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* item = static_cast<v4l2_querymenu*>(argument);
        for (const Control& control : node.controls) {
            // Menu entries are numbered from the control's minimum, so with a minimum of 1, index
            // 3 is the entry at position 2. An index below the minimum gives a negative slot and
            // is refused.
            const long slot = long(item->index) - control.minimum;
            if (control.id == item->id && slot >= 0 && size_t(slot) < control.menu.size()) {
                std::memset(item->name, 0, sizeof item->name);
                std::strncpy(reinterpret_cast<char*>(item->name), control.menu[size_t(slot)].c_str(),
                             sizeof item->name - 1);
                return 0;
            }
        }
        return fail(EINVAL);
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* value = static_cast<v4l2_control*>(argument);
        for (const Control& control : node.controls) {
            if (control.id != value->id)
                continue;
            if (request == VIDIOC_G_CTRL) {
                // A control that was never set reads as its default.
                auto held = m_controlValues.find(control.id);
                value->value = held == m_controlValues.end() ? control.defaultValue : held->second;
                return 0;
            }
            // A refused value leaves the held one unchanged and is not added to m_controlSets.
            if (control.refuses || value->value < control.minimum || value->value > control.maximum)
                return fail(EINVAL);
            m_controlValues[control.id] = value->value;
            m_controlSets.emplace_back(control.id, value->value);
            return 0;
        }
        return fail(EINVAL);
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(argument);
        if (desc->index >= node.formats.size())
            return fail(EINVAL);
        desc->pixelformat = node.formats[desc->index].fourcc;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        for (const Format& format : node.formats) {
            if (format.fourcc == size->pixel_format && size->index < format.sizes.size()) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete.width = uint32_t(format.sizes[size->index].first);
                size->discrete.height = uint32_t(format.sizes[size->index].second);
                return 0;
            }
        }
        return fail(EINVAL);
    }
    case VIDIOC_S_FMT:
    case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (request == VIDIOC_S_FMT) {
            // The format is noted as asked for, before a substitute may be chosen.
            m_formatRequests.push_back(format->fmt.pix.pixelformat);
            // A pixel format the node lacks falls back to its first one instead of failing. The
            // node needs at least one format, and the chosen format at least one size.
            const Format* chosen = &node.formats.front();
            for (const Format& f : node.formats) {
                if (f.fourcc == format->fmt.pix.pixelformat)
                    chosen = &f;
            }
            // A driver answers with its nearest size.
            const long wanted = long(format->fmt.pix.width) * long(format->fmt.pix.height);
            // Nearest is measured in pixel count, not shape: 800x600 (480000) asked of 640x480
            // (307200) and 1280x720 (921600) gives 640x480, which is off by 172800 against 441600.
            // On a tie the size listed first stays.
            std::pair<int, int> best = chosen->sizes.front();
            for (const auto& size : chosen->sizes) {
                if (std::labs(long(size.first) * size.second - wanted) < std::labs(long(best.first) * best.second - wanted))
                    best = size;
            }
            m_fourcc = chosen->fourcc;
            m_width = best.first;
            m_height = best.second;
        }
        // Both requests report the format now in force, so after VIDIOC_S_FMT the caller must read
        // back what it got.
        format->fmt.pix.pixelformat = m_fourcc;
        format->fmt.pix.width = uint32_t(m_width);
        format->fmt.pix.height = uint32_t(m_height);
        format->fmt.pix.bytesperline = uint32_t(bytesPerLine());
        format->fmt.pix.sizeimage = uint32_t(imageSize());
        format->fmt.pix.field = node.interlaced ? V4L2_FIELD_INTERLACED : V4L2_FIELD_NONE;
        return 0;
    }
    case VIDIOC_CROPCAP: {
        // A zero numerator marks a node that does not report its pixel aspect.
        if (node.pixelAspect.first == 0)
            return fail(EINVAL);
        auto* crop = static_cast<v4l2_cropcap*>(argument);
        crop->pixelaspect = {node.pixelAspect.first, node.pixelAspect.second};
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(argument);
        if (interval->index >= node.intervals.size())
            return fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = {node.intervals[interval->index].first, node.intervals[interval->index].second};
        return 0;
    }
    case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        const v4l2_fract asked = parm->parm.capture.timeperframe;
        // Noted before the refusal, so rateRequests also lists rates that were turned down, while
        // m_rateDenominator keeps the last accepted one.
        m_rateRequests.emplace_back(asked.numerator, asked.denominator);
        if (node.refusesRate)
            return fail(EINVAL);
        m_rateDenominator = asked.denominator;
        // The request holds seconds per frame, so the rate is its inverse: 1001/30000 gives about
        // 29.97. A numerator of 0 counts as 1 to avoid dividing by zero.
        const double fps = double(asked.denominator) / std::max(1u, asked.numerator);
        if (node.intervals.empty()) {
            // The fake camera runs at 30 or 60 frames a second, whichever is nearer.
            m_interval = {1, fps > 45 ? 60 : 30};
        } else {
            auto rate = [](const std::pair<uint32_t, uint32_t>& i) { return double(i.second) / i.first; };
            // Intervals are compared as rates: asked for 29 frames a second, a node with 1/25 and
            // 1/30 takes 1/30, being off by 1 instead of 4.
            m_interval = *std::min_element(node.intervals.begin(), node.intervals.end(), [&](auto& a, auto& b) {
                return std::fabs(rate(a) - fps) < std::fabs(rate(b) - fps);
            });
        }
        // Falling through writes the chosen interval back, so the caller learns the rate it really
        // got.
        [[fallthrough]];
    }
    case VIDIOC_G_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        parm->parm.capture.timeperframe = {m_interval.first, m_interval.second};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(argument);
        if (m_streaming)
            return fail(EBUSY);
        // Addresses mapped from the old buffers are invalid from here on. The new ones are sized
        // for the current format, so the format must be set first. A count of 0 just frees them.
        m_buffers.clear();
        for (uint32_t i = 0; i < req->count; ++i)
            m_buffers.push_back({std::vector<uint8_t>(imageSize()), false, false});
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= m_buffers.size())
            return fail(EINVAL);
        if (request == VIDIOC_QUERYBUF) {
            buffer->length = uint32_t(m_buffers[buffer->index].bytes.size());
            buffer->m.offset = buffer->index * kOffsetStep;
        } else {
            m_buffers[buffer->index].queued = true;
        }
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        // The queued buffer with the lowest index is filled, not the one queued longest.
        auto queued = std::find_if(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.queued; });
        // A size change at the front holds its frame back until poll has turned it into an event.
        if (m_script.empty() || queued == m_buffers.end() || !m_streaming || m_script.front().sizeChange)
            return fail(EAGAIN);
        const Frame frame = m_script.front();
        m_script.pop_front();
        // The unplug entry carries no picture. It is used up here, and the buffer stays queued.
        if (frame.unplug) {
            m_gone = true;
            return fail(ENODEV);
        }
        queued->queued = false;
        m_frameOut = true;
        // A negative bytesused stands for a full image, and a payload overrides it, cut to the
        // buffer's size. Without a payload a scripted count is reported as it is, even when it
        // exceeds the buffer, while the fill stops at the buffer's end.
        size_t used = frame.bytesused < 0 ? imageSize() : size_t(frame.bytesused);
        if (!frame.payload.empty()) {
            used = std::min(frame.payload.size(), queued->bytes.size());
            std::copy_n(frame.payload.begin(), used, queued->bytes.begin());
        } else {
            std::fill_n(queued->bytes.begin(), std::min(used, queued->bytes.size()), frame.fill);
        }
        buffer->index = frame.badIndex ? 99u : uint32_t(queued - m_buffers.begin());
        buffer->bytesused = uint32_t(used);
        buffer->flags = 0;
        // Microseconds are split as a timeval needs them: 2500000 becomes 2 s and 500000 us.
        buffer->timestamp.tv_sec = frame.timeUs / 1000000;
        buffer->timestamp.tv_usec = frame.timeUs % 1000000;
        // The reader was given index 99 and cannot queue the real buffer again, so it goes back to
        // the queue here and the next frame can use it.
        if (frame.badIndex)
            queued->queued = true;
        return 0;
    }
    case VIDIOC_STREAMON:
        m_streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        m_streaming = false;
        // Stopping takes the buffers out of the queue, so the reader has to queue them again
        // before the next frame can arrive.
        for (Buffer& buffer : m_buffers)
            buffer.queued = false;
        return 0;
    case VIDIOC_SUBSCRIBE_EVENT:
        return 0;
    case VIDIOC_DQEVENT: {
        // Set by poll when it meets a size change. It is a single flag, so one dequeue clears it.
        if (!m_eventPending)
            return fail(ENOENT);
        m_eventPending = false;
        auto* event = static_cast<v4l2_event*>(argument);
        std::memset(event, 0, sizeof *event);
        event->type = V4L2_EVENT_SOURCE_CHANGE;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

void* FakeUvcDriver::mmap(size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Inverts the offset from VIDIOC_QUERYBUF. The address returned is the buffer's own memory, so
    // frames written on dequeue show up there without a copy.
    const size_t index = size_t(offset) / kOffsetStep;
    if (fd != kFd || index >= m_buffers.size() || length > m_buffers[index].bytes.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    m_buffers[index].mapped = true;
    return m_buffers[index].bytes.data();
}

int FakeUvcDriver::munmap(void* address, size_t) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The buffer is found by its start address, and the length is ignored. An unknown address
    // changes nothing and still returns 0.
    for (Buffer& buffer : m_buffers) {
        if (buffer.bytes.data() == address)
            buffer.mapped = false;
    }
    return 0;
}

int FakeUvcDriver::poll(pollfd* fds, unsigned, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    readerReturned();
    // With read I/O and no stream, a scripted frame is enough. A stream also needs a queued buffer
    // to put the frame in. An unplug or a pending size change wakes the reader in either mode.
    auto ready = [this] {
        if (m_gone || m_eventPending)
            return true;
        if (!m_script.empty() && m_script.front().sizeChange)
            return true;
        if (m_open && m_open->readIo && !m_streaming)
            return !m_script.empty();
        return m_streaming && !m_script.empty() &&
               std::any_of(m_buffers.begin(), m_buffers.end(), [](const Buffer& b) { return b.queued; });
    };
    // The wait releases m_lock, so a test can add frames and another thread can queue buffers
    // meanwhile.
    if (!ready())
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    fds->revents = 0;
    if (m_gone) {
        fds->revents = POLLERR;
        return 1;
    }
    // The new size takes effect when the entry reaches the front, so frames ahead of it keep the
    // old size. Clearing the flag leaves the entry in the script, to be delivered as a normal
    // frame later.
    if (!m_script.empty() && m_script.front().sizeChange) {
        m_width = m_script.front().newWidth;
        m_height = m_script.front().newHeight;
        m_script.front().sizeChange = false;
        m_eventPending = true;
    }
    // The event goes first: POLLIN is held back until VIDIOC_DQEVENT has taken it, so the reader
    // learns of the new size before it is told of a frame.
    if (m_eventPending)
        fds->revents |= POLLPRI;
    else if (ready())
        fds->revents |= POLLIN;
    return fds->revents ? 1 : 0;
}

ssize_t FakeUvcDriver::read(int fd, void* destination, size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Failed reads count as well.
    ++m_reads;
    readerReturned();
    if (fd != kFd || !m_open || !m_open->readIo)
        return fail(EINVAL);
    if (m_gone)
        return fail(ENODEV);
    if (m_script.empty())
        return fail(EAGAIN);
    const Frame frame = m_script.front();
    m_script.pop_front();
    m_frameOut = true;
    m_changed.notify_all();
    if (frame.unplug) {
        m_gone = true;
        return fail(ENODEV);
    }
    size_t used = frame.bytesused < 0 ? imageSize() : size_t(frame.bytesused);
    // The frame has already left the script, so whatever does not fit into `count` bytes is
    // dropped and not given to the next read.
    used = std::min(used, count);
    std::memset(destination, frame.fill, used);
    return ssize_t(used);
}

std::vector<std::pair<uint32_t, int>> FakeUvcDriver::controlSets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_controlSets;
}

int FakeUvcDriver::readCalls() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reads;
}
