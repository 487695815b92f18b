#pragma once

#include "Control/CommandTarget.h"
#include "Control/PacketQueue.h"
#include "Control/RateLimitedLog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AudioFrame;
class AudioPlayBase;
class Command;
class VideoFrame;

// Shows the broadcast picture in the preview windows while the pipeline runs and, with local
// monitoring on, plays the mixed audio and times the pictures by the player's clock so that picture
// and sound stay in step. It never holds up the broadcast: every packet is taken on the sender's
// thread (SendPacket queues nothing for this commander) and forwarded at once on the output pin of
// its input pin (0 video, 1 audio); the preview keeps its own packets in two queues, which its
// thread drains at the pace of their time stamps, sending PreviewCmd to the root for each picture.
// A queued picture shares the frame's buffer (the chain only reads it from here on; a buffer that
// is someone else's is copied), a queued sound is a copy.
// It also burns an optional debug overlay into the frames and can measure the offset between a
// test flash in the picture and a test click in the sound ("TestAsync").
//
// Threads: the sender's thread (the processing chain's wrapper) runs the notification: the sync
// test, the overlay, the queueing, the start and the stop. The preview's own thread runs the
// presentation steps and is the only one that makes, uses and destroys the player. Commands come
// on their senders' threads: AudioPreviewSetCmd from the GUI thread, DisplayTextCmd from anywhere.
// Flags read across threads are atomic; the text lines sit under the text lock; each queue has its
// own lock, and a step locks the video queue before the audio queue.
class PreviewCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 11;
    static constexpr int kVideoPin = 0;
    static constexpr int kAudioPin = 1;
    static constexpr int kVideoQueueLimit = 10;
    static constexpr int kAudioVideoQueueLimit = 20;
    static constexpr double kAudioBufferTargetMs = 200.0;
    static constexpr double kVideoToleranceMs = 20.0;
    static constexpr double kIdleSleepMs = 100.0;
    // A gap in the time stamps beyond this is not waited out: the picture is shown this long.
    static constexpr double kLongestPictureMs = 1000.0;
    static constexpr int kTextLines = 10;
    // DisplayTextCmd lines are 0 to kTextLineLimit - 1; others are refused.
    static constexpr int kTextLineLimit = 64;
    static constexpr int kSyncTestLine = 8;

    struct DisplayTextInfo {
        QString text;
        uint32_t foreground = 0; // ARGB
        uint32_t background = 0; // ARGB
    };

    // The clock and the presentation timer; tests put their own here.
    class Pacing {
    public:
        virtual ~Pacing() = default;
        // Program milliseconds.
        virtual double now() = 0;
        // Deadline = now + ms; waitTimer sleeps until it (at once when it has passed).
        virtual void startTimer(double ms) = 0;
        virtual void waitTimer() = 0;
    };

    PreviewCommander(CommandTarget* parent, const char* name = "PreviewCommander");
    ~PreviewCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    // Nothing reaches the preview this way; a packet handed here is deleted.
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceivePacketNotification(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;
    int ThreadFunction() override;

    void onDisplayDebugInfoCmd(Command* command);
    void onAudioPreviewSetCmd(Command* command);
    void onDisplayTextCmd(Command* command);

    // The presentation, as the thread runs it; tests call the steps directly on their own thread.
    // beginPresentation runs when the thread wakes for a start, endPresentation when it leaves.
    void beginPresentation();
    void PreviewFrameNoAudio();
    void PreviewFrameWithAudio();
    void AudioPlayerCheck();
    void endPresentation();
    void LimitVideoQueueSize();
    void LimitAudioVideoQueueSize();

    void DrawDebugInfo(VideoFrame& frame);
    void DetectAudioVideoAsync(const Packet& packet);

    // Bits per pixel reported in PreviewCmd, and bytes per pixel for the text drawing (0: none).
    static int bitsPerPixelOf(int32_t format);
    static int bytesPerPixelOf(int32_t format);
    // "Frame n Ts(hh:mm:ss:mmm) Dt(d.dd)".
    static QString overlayText(int32_t frameNumber, double timeMs, double dtMs);

    void setPacing(std::unique_ptr<Pacing> pacing);

    bool isPreviewRunning() const { return m_previewRunning.load(); }
    bool isOverlayOn() const { return m_overlay.load(); }
    bool isMonitoringOn() const { return m_monitoring.load(); }
    bool hasPlayer() const { return m_hasPlayer.load(); }
    int queuedVideo() { return m_videoQueue.Size(); }
    int queuedAudio() { return m_audioQueue.Size(); }
    double waitCorrection() const { return m_waitCorrection; }
    std::vector<DisplayTextInfo> textLines();

private:
    void takeVideo(VideoFrame& frame);
    void takeAudio(const AudioFrame& frame);
    void detectFlash(const VideoFrame& frame);
    void detectClick(const AudioFrame& frame);
    void reportAsync(const char* from);
    void sendPicture(const unsigned char* data, int width, int height, int bitsPerPixel, bool flip);
    void sendPicture(const VideoFrame& frame);
    void idleSleep();
    // Starts the timer for showing `first` until `next` is due; answers the wait.
    double startPictureTimer(const Packet& first, const Packet& next);
    void finishStep(double waitMs, double t0);
    void destroyPlayer();
    void readStartSettings();

    // Sender's thread (the notification, start and stop).
    double m_lastOverlayTime = -1.0;
    double m_lastClick = 0.0;
    double m_lastFlash = 0.0;
    bool m_syncTest = false;

    // The preview's thread.
    std::unique_ptr<Pacing> m_pacing;
    std::unique_ptr<AudioPlayBase> m_player;
    double m_waitCorrection = 0.0;

    // Shared.
    std::atomic<bool> m_previewRunning{false};
    std::atomic<bool> m_overlay{false};
    std::atomic<bool> m_monitoring{false};
    std::atomic<bool> m_hasPlayer{false};
    // The level's audio format for the player, read at each start.
    std::atomic<int> m_channels{0};
    std::atomic<int> m_sampleRate{0};
    // Set by each start: the thread begins its presentation afresh.
    std::atomic<bool> m_presentationDue{false};
    std::atomic<bool> m_lineRefusalLogged{false};
    Mutex m_textLock;
    std::vector<DisplayTextInfo> m_textLines;
    PacketQueue m_videoQueue;
    PacketQueue m_audioQueue;
    RateLimitedLog m_noMemoryLog;
    RateLimitedLog m_longGapLog;
};
