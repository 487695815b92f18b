#pragma once

#include "Commanders/FrameState.h"
#include "Commanders/RenderBase.h"
#include "Control/CommandTarget.h"
#include "Control/Mutex.h"
#include "Control/Packet.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class GlEffectAnimation;
class RenderEffect;
class VideoFrame;

// The stage that turns the screen picture and the camera pictures into the one broadcast picture.
// For every sync packet of the master clock it takes from each source the newest picture older
// than the tick, lets the scene draw them with the renderer chosen at start into a new 32-bit
// frame of the output size and sends that frame on. A tick waits until each source it mixes has a
// picture at or after its time, but never longer than a bound of sync time: a late or silent source
// is left out of that tick rather than holding back the broadcast (see frontTickDue). A change of broadcasting mode animates the
// layout for one second of sync time and switches the sources; once a screen-only layout (or a
// camera-only layout with one camera) has settled, source frames pass through unchanged. When the
// chain runs behind, a change after the first starts the sources it mixes at once; a change to a
// layout that passes one source through waits until that source's pictures reach the stage (at
// most until the sync time that was entering the chain when it was asked for), and no source is
// stopped while a later change waits to take effect.
//
// Threads: made by the processing chain without a thread of its own; packets, start and stop
// arrive on the chain's thread, where the renderer is made, drawn with and (at stop) destroyed.
// BroadcastingModeCmd and ApplyVideoSettingsCmd come from any thread; they take m_lock, which the
// packet path holds too, so that a mode change and its flags are seen as one step; the packet
// path sends its frames on only after releasing m_lock, so a mode change never waits while the
// stages behind work on a frame. The source start and stop commands run without the lock: on the
// mode command's thread for the first change after a start and for the sources a later change
// starts at once, on the chain's thread for the others. The processing chain notes the entering sync times from the sources' thread (an atomic).
// A size change after the start is noted
// under the lock and taken up by the next sync packet, which makes renderer and scene again.
class EffectsCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 29;
    static constexpr int kSlots = 4;
    static constexpr long long kQueueMemoryBudget = 104857600; // bytes of queued source frames
    // How long, in sync time, a tick waits for the sources it mixes: for every source's first
    // picture at a start into a mix, and for the next picture of a source that has delivered later.
    // A tick that has waited this long (the newest tick is this much later) is mixed with what came.
    static constexpr double kFirstPicturesWaitMs = 500;
    static constexpr double kSourceWaitMs = 200;

    // One queued packet (a source frame or a sync packet) with the layout at the time it came.
    struct EffectFrame {
        std::unique_ptr<Packet> packet;
        FrameState states[kSlots];
        float progress = 0;
        int slot = 0;
    };
    using FrameQueue = std::list<EffectFrame>;

    // Makes an unconfigured renderer of one method; null when the method has none here.
    using RendererMaker = std::function<std::unique_ptr<RenderBase>()>;
    struct RendererMakers {
        RendererMaker openGl;
        RendererMaker software;
        RendererMaker simple;
    };
    static RendererMakers defaultRendererMakers();
    // Called at the risky points ("opengl setup", "first draw") with the crash flag saved; tests
    // end the process there.
    using CrashPointHook = void (*)(const char* point, int rendererType);
    static void setCrashPointHook(CrashPointHook hook);

    EffectsCommander(CommandTarget* parent, const char* name = "EffectsCommander");
    ~EffectsCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    void setRendererMakers(RendererMakers makers) { m_makers = std::move(makers); }
    // The time of the newest sync packet that entered the processing chain (its queue may hold
    // seconds of media before this stage when the machine is short of CPU); any thread.
    void noteEnteringSync(double time) { m_enteringSync.store(time); }

    // Camera source id to scene slot: 0 -> 1, 1 -> 2, 2 -> 3, others -> 0.
    static int CameraId2EffectId(int sourceId);
    // Frames a source queue may hold for an output size, 10 to 150.
    static int queueLimitFor(int width, int height);
    // Thins a queue longer than limit + 5 evenly, never the first record; the number dropped.
    static int CheckQueue(FrameQueue& queue, int limit);
    // The newest record older than t (the older ones are released), or none.
    static std::optional<EffectFrame> GetFrameForTime(FrameQueue& queue, double t);

    // For tests and the statistics: read under the lock.
    int queueLimit() const;
    int currentMode() const;
    bool mixing() const;
    bool hasRenderer() const;
    int rendererType() const;
    int outputWidth() const;
    int outputHeight() const;

private:
    void onApplyVideoSettingsCmd(Command* command);
    void onBroadcastingModeCmd(Command* command);

    // Packet path, under m_lock. What the stage sends on waits in the outbox until the lock is
    // released, then leaves in order on the chain's thread.
    void sendLater(Packet* packet);
    void sendOutbox();
    void receiveVideoFrame(VideoFrame* frame);
    void receiveSyncPacket(Packet* sync);
    void SaveFrame(Packet* packet, FrameQueue& queue, int slot);
    // True when the front tick can be mixed: every awaited source has a picture queued, or the
    // tick has waited its bound.
    bool frontTickDue() const;
    void MixAllFrame();
    bool mixOneTick(EffectFrame& tick);
    void ApplyFrame(VideoFrame* frame, int slot);
    void ClearQueues();

    // Mode changes, under m_lock; source commands are queued and run after the lock is released.
    void CalculateAnimation(Packet* sync);
    bool changeDue(double syncTime) const;
    void NotifyChangedStarted();
    void NotifyChangedFinished();
    void SetFrameActivation(bool screen, bool cameras);
    void Effect3dModeFinish();
    void SetAnimatorMode(GlEffectAnimation& animation, int mode);
    void InitializeAnimation();
    void queueSourceCommand(Command* command);
    void runSourceCommands();

    // Renderer choice and guards, on the chain's thread.
    void InitializeEffect();
    bool tryCandidate(int method);
    void InitializeOpenGlEffect();
    void InitializeSoftwareEffect();
    void InitializeSimpleEffect();
    void InitializeDx10Effect() {}
    void applyBackground();
    void SafeMixRender(VideoFrame& frame);
    void releaseRenderer();
    void takeUpSizeChange();
    void computeQueueLimit();

    bool globalBool(const char* key, bool defaultValue);
    int globalInt(const char* key, int defaultValue);
    void setGlobalFlag(const char* key, bool value);
    void postToGui(std::unique_ptr<Command> command);

    mutable Mutex m_lock;

    // Modes and flags.
    int m_currentMode = -1;
    int m_previousMode = -1;
    int m_requestedMode = -1;
    bool m_changeInProgress = false;
    std::unique_ptr<GlEffectAnimation> m_animation;
    double m_lastSyncTime = 0;
    // The sync time by which the requested mode takes effect at the latest; -1: at once.
    double m_requestedAt = -1;
    std::atomic<double> m_enteringSync{-1};

    std::unique_ptr<RenderEffect> m_scene;
    std::unique_ptr<RenderBase> m_renderer;
    int m_width = 0;
    int m_height = 0;
    int m_cameraCount = 1;
    int m_totalDropped = 0;
    double m_lastDropLog = 0;
    double m_dropLogInterval = 1000;
    double m_dropLogIntervalMax = 60000;
    bool m_firstChange = true;
    bool m_settled = true;
    bool m_mixing = false;
    int m_queueLimit = 100;
    bool m_firstRender = true;
    bool m_sizeChanged = false;
    bool m_noRendererReported = false;

    // The chain's thread only: frames made or passed under m_lock, sent once it is released (at
    // most one per tick MixAllFrame mixes, or one passed-through picture).
    static constexpr size_t kOutboxReserve = 16;
    std::vector<Packet*> m_outbox;

    FrameQueue m_sources[kSlots];
    FrameQueue m_ticks;
    bool m_active[kSlots] = {};
    bool m_firstFrame[kSlots] = {true, true, true, true};
    // The slot's source has delivered a frame since the start or since it was last switched off.
    bool m_delivered[kSlots] = {};
    // From a start into a mix until its first tick is mixed: the active sources are awaited whether
    // they have delivered or not.
    bool m_awaitFirstPictures = false;

    // Source commands decided under the lock, run after it.
    Command* m_pendingSourceCommands[4] = {};
    int m_pendingSourceCount = 0;

    RendererMakers m_makers;
};
