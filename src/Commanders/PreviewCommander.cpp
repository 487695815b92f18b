/*
 * Previews a broadcast's pictures and sound while the packets travel on to the next stage. The
 * sender's thread queues a shared or copied picture, and copied sound if a player exists, then
 * forwards the original. A start packet reads the settings, raises the running flag and wakes the
 * worker, which presents step by step, with or without an audio player, until the flag falls. The
 * worker makes and drops the player during a broadcast, and m_hasPlayer tells the sender's thread
 * whether there is one.
 */
#include "Commanders/PreviewCommander.h"

#include "Commanders/StageFrames.h"
#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "Control/WaitableTimer.h"
#include "audio/AudioPlayBase.h"
#include "settings/QuorvinSettings.h"

#include <cstring>
#include <mutex>

namespace {

// The default pacing, in milliseconds, until setPacing puts another in its place. Starting and
// waiting use the same timer, so a wait refers to the start before it.
class TimerPacing : public PreviewCommander::Pacing {
public:
    double now() override { return GetSystemTimeMillisec(); }
    void startTimer(double ms) override { m_timer.Start(ms); }
    void waitTimer() override { m_timer.Wait(); }

private:
    WaitableTimer m_timer;
};

constexpr int kBlackWidth = 320;
constexpr int kBlackHeight = 240;

// Without root services the untranslated source text is used.
QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

} // namespace

PreviewCommander::PreviewCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, true), m_pacing(std::make_unique<TimerPacing>()),
      m_videoQueue(std::make_shared<Semaphore>(0)), m_audioQueue(std::make_shared<Semaphore>(0)) {
    m_commander_id = kCommanderId;
    // Packets are therefore handled beside the worker, and whatever both threads touch has to be
    // atomic, locked or passed through a queue.
    setTakesPacketsOnSendersThread(true);
}

PreviewCommander::~PreviewCommander() {
    // A worker that never started would keep TerminateThread waiting its full time-out.
    if (isWorkerRunning())
        TerminateThread(false);
    // The worker has to be gone by now, because during a broadcast it uses the player without a
    // lock.
    destroyPlayer();
    m_videoQueue.Clear();
    m_audioQueue.Clear();
}

void PreviewCommander::setPacing(std::unique_ptr<Pacing> pacing) {
    // The old pacing is destroyed on this assignment, so no other thread may be using it during
    // the call.
    m_pacing = std::move(pacing);
}

void PreviewCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize preview"));
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&progress);
    {
        std::lock_guard<Mutex> lock(m_textLock);
        // Gives the usual number of lines from the outset; onDisplayTextCmd enlarges the table
        // when a higher line arrives.
        m_textLines.resize(kTextLines);
    }
    CommandTarget::initialize();
}

// ---- Commands -----------------------------------------------------------------------------------

void PreviewCommander::execCommand(Command* command) {
    // Commands other than these three end here, as the base class is not called.
    switch (command->type()) {
    case DisplayDebugInfoCmd::kTypeId:
        onDisplayDebugInfoCmd(command);
        break;
    case AudioPreviewSetCmd::kTypeId:
        logHandlerEnter(command);
        onAudioPreviewSetCmd(command);
        logHandlerLeave(command);
        break;
    case DisplayTextCmd::kTypeId:
        onDisplayTextCmd(command);
        break;
    default:
        break;
    }
}

void PreviewCommander::onDisplayDebugInfoCmd(Command* command) {
    m_overlay.store(static_cast<DisplayDebugInfoCmd*>(command)->show);
}

void PreviewCommander::onAudioPreviewSetCmd(Command* command) {
    const bool on = static_cast<AudioPreviewSetCmd*>(command)->enabled;
    // Switching on makes no player here either; AudioPlayerCheck does that on the worker after its
    // current step.
    m_monitoring.store(on);
    // The player itself goes at the thread's next check: only that thread uses it.
    if (!on)
        m_audioQueue.Clear();
}

void PreviewCommander::onDisplayTextCmd(Command* command) {
    // Text that arrives while the overlay is off is dropped, not kept for later.
    if (!m_overlay.load())
        return;
    const auto* display = static_cast<DisplayTextCmd*>(command);
    // The limit keeps a sender's line number from growing the table without bound. The exchange
    // lets just the first refusal reach the log.
    if (display->line < 0 || display->line >= kTextLineLimit) {
        if (!m_lineRefusalLogged.exchange(true))
            DebugLog("PreviewCommander::onDisplayTextCmd: line %d refused (lines 0 to %d)", display->line,
                     kTextLineLimit - 1);
        return;
    }
    std::lock_guard<Mutex> lock(m_textLock);
    if (m_textLines.size() < size_t(display->line) + 1)
        m_textLines.resize(size_t(display->line) + 1);
    DisplayTextInfo& line = m_textLines[size_t(display->line)];
    // A deep copy: the sender's text is released on the sender's thread, so no buffer is shared
    // across threads.
    line.text = QString(display->text.constData(), display->text.size());
    line.foreground = display->textColour;
    line.background = uint32_t(display->backgroundColour);
}

// Returns a copy taken under the lock, so the caller can walk the lines while new text arrives.
std::vector<PreviewCommander::DisplayTextInfo> PreviewCommander::textLines() {
    std::lock_guard<Mutex> lock(m_textLock);
    return m_textLines;
}

// ---- Packets ------------------------------------------------------------------------------------

void PreviewCommander::ReceivePacket(Packet* packet, int) {
    // This entry just disposes of the packet; queuing and forwarding happen in
    // ReceivePacketNotification.
    delete packet;
}

// Takes ownership of the packet: each path deletes it or hands it on. The preview takes its share
// before the forwarding, since afterwards the packet belongs to the next stage.
void PreviewCommander::ReceivePacketNotification(Packet* packet, int inputPin) {
    if (!packet)
        return;
    // Runs ahead of the sorting below, so the test also sees command packets that are then
    // deleted.
    if (m_syncTest)
        DetectAudioVideoAsync(*packet);
    if (packet->kind == Packet::CommandPacketKind) {
        const int32_t code = static_cast<CommandPacket*>(packet)->code;
        if (code != CommandPacket::Start && code != CommandPacket::Stop) {
            delete packet;
            return;
        }
        // Counts, runs the hook that is due and forwards on the output pin of the input pin.
        ReceiveCommandPacketTarget(packet, inputPin);
        return;
    }
    // Pin and kind must both match, otherwise the packet is simply forwarded. Sound is taken only
    // while a player exists to use it.
    if (inputPin == kVideoPin && packet->kind == Packet::VideoFrameKind)
        takeVideo(*static_cast<VideoFrame*>(packet));
    else if (inputPin == kAudioPin && packet->kind == Packet::AudioFrameKind && m_hasPlayer.load())
        takeAudio(*static_cast<AudioFrame*>(packet));
    SendPacket(packet, inputPin);
}

void PreviewCommander::takeVideo(VideoFrame& frame) {
    // Done before the picture is taken for the queue, and also while the preview is not running.
    if (m_overlay.load())
        DrawDebugInfo(frame);
    if (!m_previewRunning.load() || !frame.data || frame.length == 0)
        return;
    auto shown = std::make_unique<VideoFrame>();
    shown->copyHeaderFrom(frame);
    // The queue holds the frame's own picture: no stage after this one writes into it, and the last
    // of the two holders gives it back.
    if (shown->shareBufferOf(frame)) {
        m_videoQueue.Add(shown.release());
        return;
    }
    // A buffer that is someone else's may change once the frame has gone on: the preview copies it.
    // Without memory for the copy the picture is only not shown; the broadcast keeps the frame.
    if (!shown->allocate(frame.length, stagePacketMemory(this))) {
        m_noMemoryLog.log("PreviewCommander:: *** NO Memory!!");
        return;
    }
    std::memcpy(shown->data, frame.data, frame.length);
    m_videoQueue.Add(shown.release());
}

void PreviewCommander::takeAudio(const AudioFrame& frame) {
    if (!m_previewRunning.load() || !frame.data || frame.length == 0)
        return;
    // The copy may outlive the frame in the queue, so it is not given an allocator that the frame
    // itself owns.
    PacketMemoryAllocator* memory = frame.ownsAllocator() ? nullptr : frame.allocator;
    std::unique_ptr<AudioFrame> copy(frame.Copy(int(frame.length), memory));
    // A buffer shorter than asked for counts as a failure too, because the copy below writes the
    // full length.
    if (!copy || copy->length < frame.length) {
        m_noMemoryLog.log("PreviewCommander:: *** NO Memory!!");
        return;
    }
    std::memcpy(copy->data, frame.data, frame.length);
    m_audioQueue.Add(copy.release());
}

// ---- Start and stop -----------------------------------------------------------------------------

void PreviewCommander::readStartSettings() {
    RootServices* services = RootServices::of(this);
    if (!services) {
        // With no services to ask, overlay, sync test and monitoring are all off.
        m_overlay.store(false);
        m_syncTest = false;
        m_monitoring.store(false);
        m_sampleRate.store(0);
        m_channels.store(0);
        return;
    }
    m_overlay.store(services->globalBoolSetting("display_debug_info", false));
    m_syncTest = services->globalBoolSetting("async_test_detect", false);
    int rate = 0;
    int channels = 0;
    // Without a settings root rate and channels stay 0, and a player would be created with those
    // values.
    if (settings::QuorvinSettings* root = services->settingsRoot()) {
        auto general = root->GetGeneralLevel();
        rate = general->Audio_samples_per_seconds();
        channels = general->Audio_num_channels();
    }
    m_sampleRate.store(rate);
    m_channels.store(channels);
    m_monitoring.store(services->globalBoolSetting("preview_audio", false));
}

void PreviewCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
    if (RootServices* services = RootServices::of(this)) {
        auto progress = std::make_unique<ShowStartingProgressCmd>();
        progress->text = services->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initializing preview"));
        services->execCommandInQtThread(std::move(progress));
    }
    DebugLog("PreviewCommander::StartBroadcast");
    // Has to come before the running flag is raised, since the worker reads the monitoring flag
    // and the audio format as it begins to present.
    readStartSettings();
    m_lastClick = m_lastFlash = 0.0;
    m_lastOverlayTime = -1.0;
    m_previewRunning.store(true);
    // 320 x 240 x 3 makes 230400 zero bytes, built at the first start and reused after that.
    static const std::vector<unsigned char> black(size_t(kBlackWidth) * kBlackHeight * 3, 0);
    sendPicture(black.data(), kBlackWidth, kBlackHeight, 24, false);
    {
        // Just the text goes; the number of lines and their colours stay.
        std::lock_guard<Mutex> lock(m_textLock);
        for (DisplayTextInfo& line : m_textLines)
            line.text.clear();
    }
    // The thread drops the last broadcast's player, makes a new one when monitoring is on and
    // starts presenting.
    m_presentationDue.store(true);
    queueSemaphore().release(1);
}

void PreviewCommander::OnStopCommandPacket() {
    DebugLog("PreviewCommander::StopBroadcast enter");
    // The flag falls before the queues are emptied, so that takeVideo and takeAudio refuse new
    // arrivals from here on.
    m_previewRunning.store(false);
    m_videoQueue.Clear();
    m_audioQueue.Clear();
    // The thread finishes its step and releases the player as it leaves the presentation.
    DebugLog("PreviewCommander::StopBroadcast leave");
    CommandTarget::OnStopCommandPacket();
}

// ---- The thread ---------------------------------------------------------------------------------

int PreviewCommander::ThreadFunction() {
    beginThreadLoop();
    while (isRunning()) {
        // The outer loop turns once per wake-up, the inner one once per presentation step. A
        // wake-up with no broadcast running, or one meant to end the thread, skips the inner loop
        // and does no harm, as endPresentation accepts a missing player.
        queueSemaphore().acquire();
        while (isRunning() && m_previewRunning.load()) {
            if (m_presentationDue.exchange(false))
                beginPresentation();
            // Chosen anew on each pass, because the check below may have made or dropped the
            // player since the last one.
            if (m_player)
                PreviewFrameWithAudio();
            else
                PreviewFrameNoAudio();
            AudioPlayerCheck();
        }
        endPresentation();
    }
    qWarning("%s exited from it's thread loop", name().c_str());
    endThreadLoop();
    return 1;
}

void PreviewCommander::beginPresentation() {
    m_waitCorrection = 0.0;
    // The audio format may have changed since the last broadcast, and AudioPlayerCheck alone would
    // keep an existing player with the old one.
    destroyPlayer();
    AudioPlayerCheck();
}

void PreviewCommander::endPresentation() {
    destroyPlayer();
}

void PreviewCommander::destroyPlayer() {
    if (!m_player)
        return;
    // Lowered first, so the sender's thread stops queuing sound before the player goes.
    m_hasPlayer.store(false);
    m_player->Destroy();
    m_player.reset();
}

// Brings the player in line with the monitoring flag, and does nothing when they already agree. It
// runs after each step, so a player that could not be made is tried again on the next pass.
void PreviewCommander::AudioPlayerCheck() {
    if (!m_monitoring.load()) {
        destroyPlayer();
        return;
    }
    if (m_player)
        return;
    m_player = AudioPlayBase::AllocateAudioPlay();
    if (!m_player)
        return;
    if (!m_player->Create(m_sampleRate.load(), m_channels.load(), 16)) {
        m_player->Destroy();
        m_player.reset();
        return;
    }
    // Raised only after Create has succeeded, so no sound is queued for a player that failed.
    m_hasPlayer.store(true);
}

// ---- Pictures to the windows --------------------------------------------------------------------

int PreviewCommander::bitsPerPixelOf(int32_t format) {
    return stageBitsPerPixel(format);
}

int PreviewCommander::bytesPerPixelOf(int32_t format) {
    switch (format) {
    case VideoFrame::RGB24:
        return 3;
    case VideoFrame::RGB32:
    case VideoFrame::BGR32:
        return 4;
    // One byte, because the chroma of this format lies in planes of its own; formats not listed
    // give 0.
    case VideoFrame::YUV12:
        return 1;
    case VideoFrame::UYVY:
    case VideoFrame::YUVU:
    case VideoFrame::HDYC:
    case VideoFrame::YUVS422:
    case VideoFrame::V210:
        return 2;
    default:
        return 0;
    }
}

void PreviewCommander::sendPicture(const unsigned char* data, int width, int height, int bitsPerPixel,
                                   bool flip) {
    CommandTarget* top = RootServices::topOf(this);
    if (!top || top == this)
        return;
    // The command lives on the stack and carries the caller's pointer, so a handler that needs the
    // picture after execCommand returns must copy it.
    PreviewCmd preview;
    preview.data = data;
    preview.width = width;
    preview.height = height;
    preview.bitsPerPixel = bitsPerPixel;
    preview.kind = 2;
    preview.flip = flip;
    top->execCommand(&preview);
}

void PreviewCommander::sendPicture(const VideoFrame& frame) {
    const int bits = bitsPerPixelOf(frame.format);
    // The windows read width x height pixels: a frame whose buffer is shorter is not shown.
    if (frame.width <= 0 || frame.height <= 0 ||
        uint64_t(frame.width) * uint64_t(frame.height) * uint64_t(bits) / 8 > frame.length)
        return;
    sendPicture(reinterpret_cast<const unsigned char*>(frame.data), frame.width, frame.height, bits,
                frame.flipped);
}
