/*
 * Passes packets through and, while active, measures how far decoded video frames on pin 1 differ
 * from the originals on pin 0. ReceivePacket queues a planar copy of each matching frame,
 * pairAndCompare matches the copies by id, and Calc sends the result to the window, the graph and
 * the CSV log. The start and stop packets switch the measuring on and off, while the broadcast
 * commands create and destroy the window. m_probeLock guards the queues, log, window and history;
 * Calc takes it again inside pairAndCompare, so it has to be a recursive lock.
 */
#include "monitoring/PnsrCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "monitoring/PnsrPreviewWindow.h"
#include "platform/desktop/ResourcesPath.h"
#include "settings/QuorvinSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

RateLimitedLog s_badOriginal;
RateLimitedLog s_badDecoded;
RateLimitedLog s_noMemory;

bool isProbedCodec(int codec) {
    return codec == 206 || codec == 208;
}

// "Pnsr.csv" replaces an earlier file and is the owner's alone.
FILE* openLog(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the file name is a symbolic link, and O_CLOEXEC keeps
    // the descriptor out of started programs. The mode given here applies to a newly created file
    // only, so fchmod sets it again for an existing one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    // On success the stream owns the descriptor and fclose closes it, so it is closed by hand only
    // when fdopen fails.
    FILE* file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

PnsrCommander::PnsrCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_sourceQueue(std::make_shared<Semaphore>(0)),
      m_decodedQueue(std::make_shared<Semaphore>(0)) {
    m_commander_id = kCommanderId;
}

PnsrCommander::~PnsrCommander() {
    std::lock_guard<Mutex> lock(m_probeLock);
    closeLog();
    clearQueues();
    m_window.reset();
}

void PnsrCommander::initialize() {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    // Read once here, unlike the values in readSettings, so a changed graph setting has no effect
    // until initialize runs again.
    m_graphMode = all && all->GetGlobal()->GetItemValue("psnr_graph").ToBool(false);
}

void PnsrCommander::execCommand(Command* command) {
    if (!command)
        return;
    if (command->type() == StartBroadcastCmd::kTypeId) {
        logHandlerEnter(command);
        onStartBroadcastCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == StopBroadcastCmd::kTypeId) {
        logHandlerEnter(command);
        onStopBroadcastCmd(command);
        logHandlerLeave(command);
    }
}

PnsrCommander::Settings PnsrCommander::readSettings() {
    Settings read;
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    if (!all)
        return read;
    const auto general = all->GetGeneralLevel();
    // Both the switch and a probed codec are required. The frame size is read regardless and is
    // checked by OnStartCommandPacket.
    read.active = all->GetGlobal()->GetItemValue("psnr_calc").ToBool(false) &&
                  isProbedCodec(int(general->GetItemValue("rtmp_video_codec").ToInt(0)));
    read.width = int(general->GetItemValue("widget_width").ToInt(0));
    read.height = int(general->GetItemValue("widget_height").ToInt(0));
    return read;
}

void PnsrCommander::onStartBroadcastCmd(Command*) {
    const Settings read = readSettings();
    m_width = read.width;
    m_height = read.height;
    if (!read.active)
        return;
    std::lock_guard<Mutex> lock(m_probeLock);
    // The graph has a fixed size, while the difference picture needs a window of the frame's size.
    // Calc also works without a window.
    m_window = m_graphMode ? std::make_unique<PnsrPreviewWindow>(kGraphWidth, kGraphHeight)
                           : std::make_unique<PnsrPreviewWindow>(read.width, read.height);
}

void PnsrCommander::onStopBroadcastCmd(Command*) {
    std::lock_guard<Mutex> lock(m_probeLock);
    m_window.reset();
}

void PnsrCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("PnsrCommander::OnStartCommandPacket");
    const Settings read = readSettings();
    {
        std::lock_guard<Mutex> lock(m_probeLock);
        m_width = read.width;
        m_height = read.height;
        // The log and queues of an earlier run are dropped first, so a second start without a stop
        // neither leaks the file nor pairs old frames with new ones.
        closeLog();
        clearQueues();
        m_formatLogged = false;
        if (read.active && read.width > 0 && read.height > 0) {
            const std::string path = resourcesPath().toStdString() + "Pnsr.csv";
            m_log = openLog(path);
            // A log that cannot be opened does not prevent the comparison; Calc simply skips
            // writing.
            if (m_log)
                std::fputs("FrameOR;FrameDEC;Pnsr;CalcTime\n", m_log);
            else
                DebugLog("PnsrCommander:: cannot write \"%s\", no log", path);
            m_graph.assign(size_t(kGraphWidth) * kGraphHeight, 0);
            m_history.assign(kPlotWidth, 0.0f);
            m_historyOffset = 0;
            m_historyCount = 0;
            m_active = true;
        } else {
            m_active = false;
        }
    }
    // The packet is passed on after the block has released m_probeLock, so the base class does not
    // run under it.
    CommandTarget::OnStartCommandPacket(startPacket);
}

void PnsrCommander::OnStopCommandPacket() {
    DebugLog("PnsrCommander::OnStopCommandPacket() enter");
    {
        std::lock_guard<Mutex> lock(m_probeLock);
        // Cleared under the same lock that queueCopy holds when it tests the flag, so no frame can
        // be added after the queues are emptied below.
        m_active = false;
        closeLog();
        m_graph.clear();
        m_graph.shrink_to_fit();
        m_history.clear();
        m_history.shrink_to_fit();
        clearQueues();
    }
    DebugLog("PnsrCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// Each non-null packet is sent on, whether or not it could be compared. Copying and comparing
// happen before SendPacket on the calling thread, so their time delays the packet.
void PnsrCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if ((inputPin == 0 || inputPin == 1) && packet->kind == Packet::VideoFrameKind && m_active.load()) {
        auto* frame = static_cast<VideoFrame*>(packet);
        const int width = m_width.load();
        const int height = m_height.load();
        if (frame->width == width && frame->height == height)
            queueCopy(frame, inputPin);
        else if (inputPin == 0)
            s_badOriginal.log("PnsrCommander:: Invalid original frame (%dx%d) should be (%dx%d)", frame->width,
                              frame->height, width, height);
        else
            s_badDecoded.log("PnsrCommander:: Invalid decompressed frame (%dx%d) should be (%dx%d)",
                             frame->width, frame->height, width, height);
        // Originals only wait in their queue; the arrival of a decoded frame starts the matching,
        // even if that frame itself was refused.
        if (inputPin == 1)
            pairAndCompare();
    }
    SendPacket(packet, inputPin);
}

// Stores a converted copy because the packet itself travels on. The queue takes ownership of the
// copy, which is freed after pairing or when the queue is cleared; on an early return the
// unique_ptr frees it.
void PnsrCommander::queueCopy(VideoFrame* frame, int inputPin) {
    const int width = m_width.load();
    const int height = m_height.load();
    auto copy = std::make_unique<VideoFrame>();
    copy->copyHeaderFrom(*frame);
    RootServices* root = RootServices::of(this);
    // Four bytes per pixel are reserved, though the planar picture fills only one and a half: a
    // 640x480 frame reserves 1228800 bytes and uses 460800.
    if (!copy->allocate(unsigned(width) * unsigned(height) * 4u, root ? root->packetMemory() : nullptr)) {
        s_noMemory.log("PnsrCommander:: *** NO Memory!!");
        return;
    }
    copy->format = m_format;
    copy->bytesPerLine = width;
    if (!ApplyFrame(frame, reinterpret_cast<unsigned char*>(copy->data))) {
        // Reported once per start, because OnStartCommandPacket resets the flag.
        if (!m_formatLogged.exchange(true))
            DebugLog("PnsrCommander:: frames of format %s (%d) are not compared", VideoFrame::formatName(frame->format),
                     int(frame->format));
        return;
    }
    copy->length = uint32_t(size_t(width) * size_t(height) * 15 / 10);
    // The conversion above runs without the lock, so a stop may have emptied the queues in
    // between. The flag therefore has to be tested again before adding.
    std::lock_guard<Mutex> lock(m_probeLock);
    if (!m_active.load())
        return; // stopped meanwhile
    (inputPin == 0 ? m_sourceQueue : m_decodedQueue).Add(copy.release());
}

bool PnsrCommander::ApplyFrame(VideoFrame* frame, unsigned char* out) {
    const int width = m_width.load();
    const int height = m_height.load();
    if (!frame || !frame->data || !out || width <= 0 || height <= 0)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* y = out;
    // One full-size plane is followed by two of a quarter of the size. For 640x480 they begin at
    // 0, 307200 and 384000 and end at 460800.
    uint8_t* u = out + pixels;
    uint8_t* v = u + pixels / 4;
    switch (frame->format) {
    case VideoFrame::YUV12:
        if (frame->length < pixels * 15 / 10)
            return false;
        std::memcpy(out, frame->data, pixels * 15 / 10);
        return true;
    case VideoFrame::RGB32:
    case VideoFrame::RGB24: {
        const int bytes = frame->format == VideoFrame::RGB32 ? 4 : 3;
        // The converters take the row stride in pixels: 2688 bytes per line in RGB32 are 672
        // pixels, of which a 640-wide frame uses the first 640. A line size of zero or less means
        // rows without padding.
        const int rowPixels = frame->bytesPerLine > 0 ? frame->bytesPerLine / bytes : width;
        // Checked before converting, so the converters do not read past the end of a frame shorter
        // than its stride and height require.
        if (rowPixels < width || frame->length < size_t(rowPixels) * bytes * size_t(height))
            return false;
        const auto* src = reinterpret_cast<const uint8_t*>(frame->data);
        if (bytes == 4)
            ColordepthConvert_32_yuv12(src, rowPixels, y, width, u, width / 2, v, width / 2, width, height);
        else
            ColordepthConvert_24_yuv12(src, rowPixels, y, width, u, width / 2, v, width / 2, width, height);
        return true;
    }
    default:
        return false;
    }
}

void PnsrCommander::pairAndCompare() {
    std::lock_guard<Mutex> lock(m_probeLock);
    if (!m_active.load())
        return;
    // Ids are compared as unsigned, so one that has wrapped to a negative int still sorts after
    // the largest positive one.
    const auto number = [](Packet* packet) { return uint32_t(packet->id); };
    // Drops frames whose partner is missing, relying on rising ids in both queues. With originals
    // 5, 6, 7 and decoded 6, 8, original 5 is dropped and the two 6s are compared. At most one
    // pair is handled per call, and unequal fronts wait for the next one.
    while (!m_sourceQueue.Empty() && !m_decodedQueue.Empty() &&
           number(m_sourceQueue.Front()) < number(m_decodedQueue.Front()))
        delete m_sourceQueue.FrontPop();
    while (!m_sourceQueue.Empty() && !m_decodedQueue.Empty() &&
           number(m_decodedQueue.Front()) < number(m_sourceQueue.Front()))
        delete m_decodedQueue.FrontPop();
    if (m_sourceQueue.Empty() || m_decodedQueue.Empty() ||
        number(m_sourceQueue.Front()) != number(m_decodedQueue.Front()))
        return;
    std::unique_ptr<Packet> source(m_sourceQueue.FrontPop());
    std::unique_ptr<Packet> decoded(m_decodedQueue.FrontPop());
    Calc(reinterpret_cast<unsigned char*>(source->data), reinterpret_cast<unsigned char*>(decoded->data), source->id,
         decoded->id);
}

// Computes the peak signal-to-noise ratio over all three planes together, in decibels. If each
// byte is off by 5, the root mean square is 5 and the result is 20 * log10(51), about 34.15. Empty
// and identical pictures return kIdentical, which avoids dividing by zero.
double PnsrCommander::Psnr(const uint8_t* source, uint8_t* decoded, int width, int height, bool differencePicture) {
    const size_t n = size_t(width) * size_t(height) * 15 / 10;
    if (n == 0)
        return kIdentical;
    uint64_t sum = 0;
    if (differencePicture) {
        for (size_t i = 0; i < n; ++i) {
            const int d = int(source[i]) - int(decoded[i]);
            sum += uint64_t(d * d);
            // Overwrites the decoded byte with the amplified difference around mid-grey: equal
            // bytes give 127, a difference of 10 gives 167, and -40 is clamped to 0. The sum must
            // use d and not the changed byte.
            decoded[i] = uint8_t(std::clamp(4 * d + 127, 0, 255));
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const int d = int(source[i]) - int(decoded[i]);
            sum += uint64_t(d * d);
        }
    }
    if (sum == 0)
        return kIdentical;
    const double rms = std::sqrt(double(sum) / double(n));
    return 20.0 * std::log10(255.0 / rms);
}

void PnsrCommander::Calc(unsigned char* source, unsigned char* decoded, int sourceNumber, int decodedNumber) {
    std::lock_guard<Mutex> lock(m_probeLock);
    const double began = m_log ? GetSystemTimeMillisec() : 0.0;
    const int width = m_width.load();
    const int height = m_height.load();
    // Outside graph mode this call turns the decoded buffer into the difference picture, which is
    // what the window shows below.
    const double psnr = Psnr(source, decoded, width, height, !m_graphMode);
    if (m_graphMode) {
        // The history has this size only between the start and stop packets, so nothing is plotted
        // outside a run.
        if (m_history.size() == size_t(kPlotWidth)) {
            // Early frames go to the slot of their own number. Later ones shift the plot left by
            // one, and the offset gives the frame number of the first slot when ids come without
            // gaps: number kPlotWidth + 4 gives offset 5. m_historyCount holds the index of the
            // newest slot, so it is 0 after frame 0.
            if (sourceNumber >= 0 && sourceNumber < kPlotWidth) {
                m_history[size_t(sourceNumber)] = float(psnr);
                m_historyCount = sourceNumber;
                m_historyOffset = 0;
            } else {
                std::move(m_history.begin() + 1, m_history.end(), m_history.begin());
                m_history[kPlotWidth - 1] = float(psnr);
                m_historyCount = kPlotWidth - 1;
                m_historyOffset = sourceNumber - (kPlotWidth - 1);
            }
            DrawGraphick();
            if (m_window)
                m_window->setImage(reinterpret_cast<const char*>(m_graph.data()), kGraphWidth, kGraphHeight, 32);
        }
    } else if (m_window) {
        m_window->setImage(reinterpret_cast<const char*>(decoded), width, height, 12);
    }
    if (m_log) {
        // The time covers the comparison and the drawing, but not the earlier conversion in
        // queueCopy.
        std::fprintf(m_log, "%d;%d;%.3f;%.3f\n", sourceNumber, decodedNumber, psnr,
                     GetSystemTimeMillisec() - began);
    }
}

// Returns a copy made under the lock, so the caller can read it while new frames arrive.
std::vector<float> PnsrCommander::history() {
    std::lock_guard<Mutex> lock(m_probeLock);
    return m_history;
}

int PnsrCommander::historyOffset() {
    std::lock_guard<Mutex> lock(m_probeLock);
    return m_historyOffset;
}

int PnsrCommander::historyCount() {
    std::lock_guard<Mutex> lock(m_probeLock);
    return m_historyCount;
}

std::vector<uint32_t> PnsrCommander::graphImage() {
    std::lock_guard<Mutex> lock(m_probeLock);
    return m_graph;
}

// The window stays owned by this object. The pointer becomes invalid when a broadcast stops or a
// new start replaces the window, since the lock is released on return.
PnsrPreviewWindow* PnsrCommander::previewWindow() {
    std::lock_guard<Mutex> lock(m_probeLock);
    return m_window.get();
}

// Called with m_probeLock held. Resetting the pointer makes a second call harmless and tells Calc
// that there is no log.
void PnsrCommander::closeLog() {
    if (m_log) {
        std::fclose(m_log);
        m_log = nullptr;
    }
}

// Called with m_probeLock held; both queues are emptied together so that no frame is left to pair
// with one from a later run.
void PnsrCommander::clearQueues() {
    m_sourceQueue.Clear();
    m_decodedQueue.Clear();
}
