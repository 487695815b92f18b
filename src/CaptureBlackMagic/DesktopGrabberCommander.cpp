/*
 * Answers frame ticks with screen pictures and keeps watch on how long none has come. A tick
 * passes through ReceiveCommandPacket to onTick, get_frame has the reader fill a new frame with
 * the current rectangle, and the frame leaves by the output pin; a failed capture goes to
 * reportNoPicture instead. The start packet builds what the ticks rely on, in order: highlight
 * image, reader, performance log, counters. Commands arrive on other threads and change only the
 * rectangle, guarded by m_areaLock, and the atomic time of the last picture.
 */
#include "CaptureBlackMagic/DesktopGrabberCommander.h"

#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "platform/desktop/ResourcesPath.h"
#include "platform/screen/DesktopGrabberBase.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

// Outside any namespace, as the resource's registration function is.
static void initDesktopResources() {
    Q_INIT_RESOURCE(desktop_resources);
}

namespace {

constexpr const char* kHighlightResource = ":/res/transp/highlight_cursor.png";

// Keeps the resource of the highlight in a program that links this library statically.
void loadResources() {
    static std::once_flag once;
    std::call_once(once, initDesktopResources);
}

// `source` scaled to side x side by nearest pixel (each pixel's centre mapped back), as 32-bit
// ARGB. Done here rather than by QImage::scaled, whose painter path hands large pictures to the
// image thread pool, so a start makes no thread of its own.
QImage scaledNearest(const QImage& source, int side) {
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage scaled(side, side, QImage::Format_ARGB32);
    // A source that did not load stays null through the conversion, and the target is null when
    // its memory could not be had; the caller sees a null image either way.
    if (argb.isNull() || scaled.isNull())
        return QImage();
    const int64_t width = argb.width();
    const int64_t height = argb.height();
    for (int y = 0; y < side; ++y) {
        // Rounding down keeps the index below height even for the last row. With 2 source rows and
        // side 4, rows 0 to 3 read (1*2)/8=0, (3*2)/8=0, (5*2)/8=1 and (7*2)/8=1. The columns
        // below use the same formula.
        const int sourceY = int((2 * int64_t(y) + 1) * height / (2 * int64_t(side)));
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(sourceY));
        auto* to = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < side; ++x)
            to[x] = from[(2 * int64_t(x) + 1) * width / (2 * int64_t(side))];
    }
    return scaled;
}

} // namespace

DesktopGrabberCommander::DesktopGrabberCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_grabberFactory(&DesktopGrabberBase::AllocateDesktopGrabber),
      m_now(&GetSystemTimeMillisec) {
    m_commander_id = kCommanderId;
    // Set in the body because m_lastFrameTime is declared before m_now, so an initializer for it
    // would run before the clock pointer has a value.
    m_lastFrameTime = m_now();
}

DesktopGrabberCommander::~DesktopGrabberCommander() {
    // The reader was handed a pointer to the highlight's pixels, and m_highlightImage is declared
    // after m_grabber, so it would be destroyed first. Releasing the reader here ends its use of
    // them in time.
    ReleaseDesktopGrabber();
    ClosePerfomanceLog();
}

void DesktopGrabberCommander::setGrabberFactory(GrabberFactory factory) {
    m_grabberFactory = std::move(factory);
}

void DesktopGrabberCommander::setVirtualScreenSize(int32_t width, int32_t height) {
    m_maxWidth = width;
    m_maxHeight = height;
}

void DesktopGrabberCommander::initialize() {
    RootServices* root = RootServices::of(this);
    // The test against this keeps the object from sending the progress command to itself when it
    // has no parent above it.
    if (CommandTarget* top = RootServices::topOf(this); top && top != this) {
        ShowInitializingProgressCmd progress;
        progress.text = root ? root->translate("Initialize Desktop Grabber")
                             : QStringLiteral("Initialize Desktop Grabber");
        top->execCommand(&progress);
    }
    // Read here and not at start, so a changed setting takes effect at the next initialize.
    m_sourceTimeOut = root ? root->globalIntSetting("source_time_out", kDefaultSourceTimeOutMs)
                           : kDefaultSourceTimeOutMs;
    CommandTarget::initialize();
}

void DesktopGrabberCommander::execCommand(Command* command) {
    if (!command)
        return;
    switch (command->type()) {
    case CaptureAreaCmd::kTypeId:
        onCaptureAreaCmd(command);
        break;
    case StartSourceCmd::kTypeId:
        logHandlerEnter(command);
        // Restarts the wait for a picture, so time spent before the source was started does not
        // count towards the time-out. It does not clear m_timeOutReported; only a pipeline start
        // does.
        m_lastFrameTime = m_now();
        logHandlerLeave(command);
        break;
    case StopSourceCmd::kTypeId:
        logHandlerEnter(command);
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

void DesktopGrabberCommander::onCaptureAreaCmd(Command* command) {
    const auto& area = *static_cast<CaptureAreaCmd*>(command);
    int32_t maxWidth = m_maxWidth;
    int32_t maxHeight = m_maxHeight;
    // Both sides must be set for the given size to count; otherwise the screens decide, and
    // without a GUI application or a screen the fixed limit does.
    if (maxWidth <= 0 || maxHeight <= 0) {
        // The screens Qt lists; GUI thread, where the corner windows send the rectangle from.
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        const QSize size = screen ? screen->virtualSize() : QSize(kMaxCaptureSide, kMaxCaptureSide);
        maxWidth = size.width();
        maxHeight = size.height();
    }
    // Raising a negative bound to 0 keeps the later clamps valid, as std::clamp needs its lower
    // limit not above its upper one. The cap also bounds the picture: 16384 * 16384 * 4 is
    // 1073741824 bytes, which with the padding still fits 32 bits.
    maxWidth = std::clamp(maxWidth, 0, kMaxCaptureSide);
    maxHeight = std::clamp(maxHeight, 0, kMaxCaptureSide);
    std::lock_guard<Mutex> lock(m_areaLock);
    // The position is stored as sent, so it may be negative, as on a screen left of the primary
    // one; only the sides are limited. A width of 4000 on a 1920 wide desktop becomes 1920.
    m_captureX = area.left;
    m_captureY = area.top;
    m_captureWidth = std::clamp(area.width, 0, maxWidth);
    m_captureHeight = std::clamp(area.height, 0, maxHeight);
}

DesktopGrabberCommander::Area DesktopGrabberCommander::captureArea() {
    // The four values are copied under one lock, so a tick never mixes parts of two rectangles.
    std::lock_guard<Mutex> lock(m_areaLock);
    return {m_captureX, m_captureY, m_captureWidth, m_captureHeight};
}

void DesktopGrabberCommander::ReceivePacket(Packet* packet, int) {
    // Owns the packet and deletes it whether started or not; data packets have no use here, since
    // pictures come from the screen.
    if (!packet)
        return;
    if (!isStarted())
        m_invalidCallLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
    delete packet;
}

void DesktopGrabberCommander::ReceiveCommandPacket(Packet* packet, int) {
    if (!packet)
        return;
    // The kind is tested before the cast, because only a command packet has a code. Other packets
    // go to the base class with the output pin in place of the one they came in by.
    if (packet->kind == Packet::CommandPacketKind &&
        static_cast<CommandPacket*>(packet)->code == CommandPacket::FrameTick) {
        onTick(packet);
        return;
    }
    CommandTarget::ReceiveCommandPacket(packet, kOutputPin);
}

void DesktopGrabberCommander::onTick(Packet* tick) {
    if (!isStarted()) {
        m_invalidCallLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete tick;
        return;
    }
    // Taken before the capture, so it serves as the start of the GetTime column and as the moment
    // of the last picture.
    const double t0 = m_now();
    VideoFrame* frame = get_frame();
    if (m_perfLog && frame) {
        std::fprintf(m_perfLog, "%d;%d;%.3f;%.3f\n", int(frame->id), int(frame->length), frame->time, m_now() - t0);
    }
    delete tick;
    // A frame of length 0 counts as no picture: it is deleted and leaves m_lastFrameTime alone, so
    // the time-out keeps running. Deleting a null frame does nothing.
    if (frame && frame->length != 0) {
        m_lastFrameTime = t0;
        SendPacket(frame, kOutputPin);
        return;
    }
    delete frame;
    reportNoPicture(t0);
}

void DesktopGrabberCommander::reportNoPicture(double tickTime) {
    m_emptyFrameLog.logAt(tickTime, "DesktopGrabberCommander: Empty Desktop Frame");
    // The limit itself is still in time: with 30000 ms and a last picture at 5000, a tick at 35000
    // returns and one at 35001 goes on.
    if (!(tickTime - m_lastFrameTime.load() > double(m_sourceTimeOut)))
        return;
    m_timeOutLog.logAt(tickTime, "DesktopGrabberCommander: Send error command (Time Out) ...");
    if (m_timeOutReported)
        return;
    // Set even when there is no root to tell, and cleared only by the next start, so pictures that
    // come back and stop again raise no second error in the same run.
    m_timeOutReported = true;
    if (RootServices* root = RootServices::of(this)) {
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = ERROR_DESKTOP_CAPTURE;
        root->execCommandInQtThread(std::move(error));
    }
}

VideoFrame* DesktopGrabberCommander::get_frame() {
    RootServices* root = RootServices::of(this);
    Mutex* captureLock = root ? root->desktopCaptureLock() : nullptr;
    // Stays empty and locks nothing when there is no shared capture lock. When there is one, it is
    // held until the return, with m_areaLock taken briefly inside it; keep that order.
    std::unique_lock<Mutex> captured;
    if (captureLock)
        captured = std::unique_lock<Mutex>(*captureLock);
    const Area area = captureArea();
    // The number is used up even if the capture fails, so a gap in the ids marks ticks without a
    // picture.
    const int32_t id = m_frameCounter++;

    auto frame = std::make_unique<VideoFrame>();
    frame->time = m_now();
    // The sides are bounded when the rectangle is set; the size is still computed in 64 bits.
    const uint64_t pictureBytes = uint64_t(area.width) * uint64_t(area.height) * 4u;
    // A 1920 x 1080 rectangle needs 8294400 bytes, 8294656 with the padding.
    const uint64_t bytes = pictureBytes + kPaddingBytes;
    if (bytes > UINT32_MAX || !frame->allocate(unsigned(bytes), root ? root->packetMemory() : nullptr)) {
        DebugLog("DesktopGrabber:: *** NO Memory!!");
        return nullptr;
    }
    if (!m_grabber)
        return nullptr;
    try {
        m_grabber->GetDesktopData(frame->data, area.x, area.y, area.width, area.height);
    } catch (const std::exception& e) {
        // A reader that keeps failing for the same reason says so once per run.
        if (m_lastReadError != e.what()) {
            // Only the latest message is remembered: failures A, A, B, A log A, B and A.
            m_lastReadError = e.what();
            DebugLog("DesktopGrabber: %s", m_lastReadError);
        }
        return nullptr;
    }
    frame->id = id;
    frame->profileId = Packet::kNoProfile;
    frame->unscaled = true;
    frame->format = VideoFrame::RGB32;
    frame->sourceKind = VideoFrame::DesktopSource;
    frame->setSize(area.width, area.height);
    // Rows follow each other without gaps, 7680 bytes for a width of 1920.
    frame->bytesPerLine = 4 * area.width;
    frame->sourceId = VideoFrame::kDesktopSourceId;
    if (m_sourceLog)
        DebugLog("SOURCE:[d];%d;%d;%d;%d;%d;%d", 0, 0, 0, 0, 0, int(frame->time));
    return frame.release();
}

void DesktopGrabberCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("DesktopGrabberCommander::OnStartCommandPacket");
    postProgress(std::make_unique<ShowStartingProgressCmd>(), "Starting Desktop Grabbing");
    RootServices* root = RootServices::of(this);
    m_sourceLog = root && root->globalBoolSetting("source_log", false);
    // Comes before makeGrabber, which passes this image's pixels to the new reader.
    makeHighlight();
    ReleaseDesktopGrabber();
    makeGrabber();
    // Closes a log left open by a start that had no stop before it; opening over it would leak the
    // file.
    ClosePerfomanceLog();
    openPerfomanceLog();
    m_frameCounter = 0;
    m_timeOutReported = false;
    m_lastReadError.clear();
    m_lastFrameTime = m_now();
    // Forwarded last, once the reader, the log and the counters are ready for the run.
    CommandTarget::OnStartCommandPacket(startPacket);
}

void DesktopGrabberCommander::OnStopCommandPacket() {
    DebugLog("DesktopGrabberCommander::OnStopCommandPacket() enter");
    postProgress(std::make_unique<ShowStoppingProgressCmd>(), "Stopping Desktop Grabbing");
    // The reader is kept until the next start or the destructor; only the log ends with the run.
    ClosePerfomanceLog();
    DebugLog("DesktopGrabberCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void DesktopGrabberCommander::makeHighlight() {
    // Cleared first, so each early return below means no highlight.
    m_highlightImage = QImage();
    RootServices* root = RootServices::of(this);
    if (!root || !root->globalBoolSetting("g_highlightcursor", false))
        return;
    loadResources();
    QImage image(kHighlightResource);
    if (image.isNull()) {
        DebugLog("DesktopGrabberCommander: cannot load \"%s\", no highlight", kHighlightResource);
        return;
    }
    // A setting of 0 gives a side of 1, and 5000 gives 1024.
    const int size = std::clamp(root->globalIntSetting("g_highlightsize", kHighlightSide), 1, kMaxHighlightSize);
    m_highlightImage = scaledNearest(image, size);
}

void DesktopGrabberCommander::makeGrabber() {
    RootServices* root = RootServices::of(this);
    const bool recordCursor = root && root->globalBoolSetting("g_recordcursor", false);
    // The factory gets no row length. 32-bit pixels leave no padding in a QImage row, so width and
    // height describe the buffer fully. The image must stay unchanged while the reader lives.
    const bool highlight = !m_highlightImage.isNull();
    try {
        if (m_grabberFactory)
            m_grabber = m_grabberFactory(recordCursor, highlight ? m_highlightImage.constBits() : nullptr,
                                         highlight ? m_highlightImage.width() : 0,
                                         highlight ? m_highlightImage.height() : 0);
    } catch (const std::exception& e) {
        DebugLog("DesktopGrabber: %s", e.what());
        // A failed reader does not stop the start: ticks then yield no picture and end in the
        // time-out error.
        m_grabber.reset();
    }
}

void DesktopGrabberCommander::openPerfomanceLog() {
    RootServices* root = RootServices::of(this);
    if (!root || !root->globalBoolSetting("performance_log", false))
        return;
    const std::string path = resourcesPath().toStdString() + "PerfomanceDesktop.csv";
    // Mode "w" empties the file, so it holds the latest run only.
    m_perfLog = std::fopen(path.c_str(), "w");
    if (!m_perfLog) {
        DebugLog("DesktopGrabberCommander: cannot write \"%s\", no performance log", path);
        return;
    }
    std::fputs("Frame;Size;TimeSt;GetTime\n", m_perfLog);
}

void DesktopGrabberCommander::ReleaseDesktopGrabber() {
    m_grabber.reset();
}

void DesktopGrabberCommander::ClosePerfomanceLog() {
    if (!m_perfLog)
        return;
    std::fclose(m_perfLog);
    // Nulling the pointer makes repeated calls harmless and tells onTick to write no more rows.
    m_perfLog = nullptr;
}

// Accepts only the starting and the stopping progress command: whatever is not the first is cast
// to the second. The text is translated here, before the command is handed to the Qt thread.
void DesktopGrabberCommander::postProgress(std::unique_ptr<Command> command, const char* text) {
    RootServices* root = RootServices::of(this);
    if (!root)
        return;
    const QString translated = root->translate(text);
    if (command->type() == ShowStartingProgressCmd::kTypeId)
        static_cast<ShowStartingProgressCmd&>(*command).text = translated;
    else
        static_cast<ShowStoppingProgressCmd&>(*command).text = translated;
    root->execCommandInQtThread(std::move(command));
}
