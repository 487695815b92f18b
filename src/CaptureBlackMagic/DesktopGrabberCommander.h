#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class Command;
class DesktopGrabberBase;
class VideoFrame;

// The desktop as a video source: one picture of the capture rectangle per frame tick.
//
// A child of the source commander, which feeds its input 0 with the frame ticks and the start and
// stop packets of the pipeline and takes the pictures and the forwarded start and stop from its
// output 2. Not threaded: ticks, start and stop run on the frame clock's thread; the capture
// rectangle is set by CaptureAreaCmd on the GUI thread, StartSourceCmd comes from the processing
// chain's thread. A new screen reader is made at every start of the pipeline.
//
// A tick that yields no picture (no reader, a failing reader, no memory) sends nothing; once no
// picture has come for longer than "source_time_out" milliseconds since the last one, the start of
// the pipeline or the last StartSourceCmd, error 11 is reported once for the broadcast.
class DesktopGrabberCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 30;
    static constexpr int kInputPin = 0;
    static constexpr int kOutputPin = 2;
    static constexpr int kDefaultSourceTimeOutMs = 30000;
    static constexpr int kPaddingBytes = 256;
    static constexpr int kHighlightSide = 48;
    static constexpr int kMaxHighlightSize = 1024;
    // The largest side a capture rectangle may have when no screen tells a smaller one.
    static constexpr int32_t kMaxCaptureSide = 16384;

    using GrabberFactory = std::function<std::unique_ptr<DesktopGrabberBase>(
        bool recordCursor, const void* highlightBits, int32_t highlightWidth, int32_t highlightHeight)>;
    using TimeSource = double (*)();

    DesktopGrabberCommander(CommandTarget* parent, const char* name);
    ~DesktopGrabberCommander() override;

    // Tests: the readers made at start (default: the machine's), the program clock, and the size
    // of the virtual screen that bounds the capture rectangle (default: the screens Qt lists).
    void setGrabberFactory(GrabberFactory factory);
    void setTimeSource(TimeSource now) { m_now = now; }
    void setVirtualScreenSize(int32_t width, int32_t height);

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // One picture of the rectangle, or null.
    VideoFrame* get_frame();

    struct Area {
        int32_t x, y, width, height;
    };
    Area captureArea();
    DesktopGrabberBase* grabber() const { return m_grabber.get(); }
    const QImage& highlightImage() const { return m_highlightImage; }
    int sourceTimeOut() const { return m_sourceTimeOut; }

private:
    void onCaptureAreaCmd(Command* command);
    void onTick(Packet* tick);
    void reportNoPicture(double tickTime);
    void makeHighlight();
    void makeGrabber();
    void openPerfomanceLog();
    void ReleaseDesktopGrabber();
    void ClosePerfomanceLog();
    void postProgress(std::unique_ptr<Command> command, const char* text);

    // The rectangle: written on the GUI thread, copied on the clock thread.
    Mutex m_areaLock;
    int32_t m_captureX = 0;
    int32_t m_captureY = 0;
    int32_t m_captureWidth = 0;
    int32_t m_captureHeight = 0;
    std::atomic<int32_t> m_maxWidth{0};
    std::atomic<int32_t> m_maxHeight{0};

    // Written by StartSourceCmd on the chain's thread and by the clock thread.
    std::atomic<double> m_lastFrameTime{0.0};

    // Clock thread only (start, ticks, stop).
    GrabberFactory m_grabberFactory;
    std::unique_ptr<DesktopGrabberBase> m_grabber;
    QImage m_highlightImage;
    bool m_sourceLog = false;
    int32_t m_frameCounter = 0;
    FILE* m_perfLog = nullptr;
    bool m_timeOutReported = false;
    std::string m_lastReadError;
    int m_sourceTimeOut = kDefaultSourceTimeOutMs;
    TimeSource m_now;

    RateLimitedLog m_emptyFrameLog;
    RateLimitedLog m_timeOutLog;
    RateLimitedLog m_invalidCallLog;
};
