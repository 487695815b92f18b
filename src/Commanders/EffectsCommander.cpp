/*
 * Mixes the pictures of several sources into one animated scene, one output frame per sync packet.
 * Source frames wait in a queue per slot and sync packets wait as ticks, each with a snapshot of
 * the animation; when a tick is due, the newest picture before its time goes to each slot and the
 * renderer draws the scene. Once the animation has settled in a mode that shows a single source,
 * that source's frames bypass the mixing. m_lock guards this state; finished packets collect in
 * m_outbox and are sent after the lock is released.
 */
#include "Commanders/EffectsCommander.h"

#include "Commanders/GlEffectAnimation.h"
#include "Commanders/RenderEffect.h"
#include "Commanders/StageFrames.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "settings/QuorvinSettings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

RateLimitedLog s_invalidCall;
RateLimitedLog s_noMemory;

} // namespace

EffectsCommander::EffectsCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_makers(defaultRendererMakers()) {
    m_commander_id = kCommanderId;
    std::srand(unsigned(GetSystemTimeMillisec()));
    m_outbox.reserve(kOutboxReserve);
}

EffectsCommander::~EffectsCommander() {
    std::lock_guard<Mutex> lock(m_lock);
    ClearQueues();
    m_scene.reset();
    if (m_renderer) {
        m_renderer->Activate();
        m_renderer->Destroy();
    }
    m_renderer.reset();
    m_animation.reset();
}

// Without settings the size stays as it was; a start reads it again.
void EffectsCommander::initialize() {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    if (!all)
        return;
    std::lock_guard<Mutex> lock(m_lock);
    m_width = all->GetGeneralLevel()->GetItemValue<int>("widget_width", 0);
    m_height = all->GetGeneralLevel()->GetItemValue<int>("widget_height", 0);
}

// Ids 0 to 2 map to slots 1 to 3. Any other id gives slot 0, the one that source kinds 1 and 8
// use.
int EffectsCommander::CameraId2EffectId(int sourceId) {
    if (sourceId >= 0 && sourceId <= 2)
        return sourceId + 1;
    return 0;
}

int EffectsCommander::queueLimitFor(int width, int height) {
    long long frameBytes = (long long)width * height * 4;
    // An empty size would divide by zero below.
    if (frameBytes <= 0)
        frameBytes = 1;
    // As many RGB32 pictures as the memory budget holds, kept between 10 and 150: large pictures
    // get a short queue, but never one under 10.
    const long long limit = kQueueMemoryBudget / frameBytes;
    return int(limit < 10 ? 10 : limit > 150 ? 150 : limit);
}

int EffectsCommander::CheckQueue(FrameQueue& queue, int limit) {
    const long long n = (long long)queue.size();
    // The slack of 5 lets a queue swing around the limit without losing a frame each time.
    if (n <= limit + 5)
        return 0;
    // The even spread of (n - limit) / n per record, in whole units so that no rounding moves a drop.
    const long long step = n - limit;
    // With n = 20 and limit = 10 the step is 10: the first two records raise the sum to 20, the
    // third is dropped, and then every other one goes. That makes 9 drops and leaves 11, spread
    // over the queue instead of cutting one long gap.
    long long accumulator = 0;
    int dropped = 0;
    for (auto it = queue.begin(); it != queue.end();) {
        if (accumulator >= n) {
            it = queue.erase(it);
            ++dropped;
            // The restart at one step, not at 0, counts the dropped record itself in the spread.
            accumulator = step;
            continue;
        }
        accumulator += step;
        ++it;
    }
    return dropped;
}

// Takes the newest record before t and frees the older ones. With times 100, 133 and 166 and t =
// 150 it returns 133, discards 100 and leaves 166; a record exactly at t waits for the next tick.
std::optional<EffectsCommander::EffectFrame> EffectsCommander::GetFrameForTime(FrameQueue& queue, double t) {
    if (queue.empty() || !(queue.front().packet->time < t))
        return std::nullopt;
    std::optional<EffectFrame> taken(std::in_place);
    while (!queue.empty() && queue.front().packet->time < t) {
        *taken = std::move(queue.front());
        queue.pop_front();
    }
    return taken;
}

// The getters lock because commands can change these fields from another thread while the chain's
// thread works.
int EffectsCommander::queueLimit() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_queueLimit;
}

int EffectsCommander::currentMode() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_currentMode;
}

bool EffectsCommander::mixing() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_mixing;
}

bool EffectsCommander::hasRenderer() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_renderer != nullptr;
}

int EffectsCommander::rendererType() const {
    std::lock_guard<Mutex> lock(m_lock);
    // 0 stands for no renderer.
    return m_renderer ? m_renderer->Type() : 0;
}

int EffectsCommander::outputWidth() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_width;
}

int EffectsCommander::outputHeight() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_height;
}

void EffectsCommander::execCommand(Command* command) {
    if (command->type() == ApplyVideoSettingsCmd::kTypeId) {
        logHandlerEnter(command);
        onApplyVideoSettingsCmd(command);
        logHandlerLeave(command);
    } else if (command->type() == BroadcastingModeCmd::kTypeId) {
        logHandlerEnter(command);
        onBroadcastingModeCmd(command);
        logHandlerLeave(command);
    }
}

void EffectsCommander::onApplyVideoSettingsCmd(Command* command) {
    auto* apply = static_cast<ApplyVideoSettingsCmd*>(command);
    std::lock_guard<Mutex> lock(m_lock);
    // Repeating the current size must not raise m_sizeChanged, or renderer and scene would be
    // rebuilt for nothing.
    if (apply->width == m_width && apply->height == m_height)
        return;
    m_width = apply->width;
    m_height = apply->height;
    // A renderer made at the old size would write a picture of the old size into the new frames:
    // the next sync packet makes renderer and scene again.
    if (isStarted())
        m_sizeChanged = true;
}

// The input pin is ignored, as in ReceivePacket: a frame's source kind and id, not its pin, choose
// the queue.
void EffectsCommander::ReceiveCommandPacket(Packet* packet, int) { CommandTarget::ReceiveCommandPacket(packet, 0); }

void EffectsCommander::ReceivePacket(Packet* packet, int) {
    if (!isStarted()) {
        s_invalidCall.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    {
        std::lock_guard<Mutex> lock(m_lock);
        // The animation is made by the first packet after a mode was requested; -1 means that none
        // was. m_lastSyncTime is set first, so the animation begins with this packet's time and
        // not with the 0 left by the start.
        if (!m_animation && m_requestedMode != -1) {
            m_lastSyncTime = packet->time;
            InitializeAnimation();
        }
        if (packet->kind == Packet::VideoFrameKind)
            receiveVideoFrame(static_cast<VideoFrame*>(packet));
        else if (packet->kind == Packet::SyncPacketKind)
            receiveSyncPacket(packet);
        else
            delete packet;
    }
    // Both calls stay outside the lock, after the state is complete.
    sendOutbox();
    runSourceCommands();
}

// The outbox holds plain pointers: from here the packet belongs to it until sendOutbox hands it to
// SendPacket.
void EffectsCommander::sendLater(Packet* packet) {
    m_outbox.push_back(packet);
}

void EffectsCommander::sendOutbox() {
    // The stages behind (colour correction, the preview, the quality copies, the encoders' queues)
    // do most of the chain's work: a mode change on the GUI thread must not wait for them.
    for (Packet* packet : m_outbox)
        SendPacket(packet, 0);
    m_outbox.clear();
}

void EffectsCommander::receiveVideoFrame(VideoFrame* frame) {
    if (!m_animation) {
        delete frame;
        return;
    }
    // An animation time of 1 is not enough. Ticks from before the end may still be queued, and
    // m_settled turns true only once a tick with full progress has been mixed, so a direct frame
    // cannot overtake them.
    const bool settledAtEnd = m_animation->AnimationTime() >= 1 && m_settled;
    switch (frame->sourceKind) {
    case 1:
    case 8:
        m_delivered[0] = true;
        if (m_currentMode == 0 && settledAtEnd) {
            sendLater(frame);
            return;
        }
        SaveFrame(frame, m_sources[0], 0);
        return;
    case 2:
    case 4: {
        const int slot = CameraId2EffectId(frame->sourceId);
        m_delivered[slot] = true;
        // With more than one camera mode 1 still needs the scene, so its frames are queued and
        // mixed.
        if (m_currentMode == 1 && settledAtEnd && m_cameraCount == 1)
            sendLater(frame);
        else
            SaveFrame(frame, m_sources[slot], slot);
        return;
    }
    default:
        delete frame;
    }
}

void EffectsCommander::receiveSyncPacket(Packet* sync) {
    // Done before the animation is calculated, so the states saved with this tick belong to the
    // new size.
    if (m_sizeChanged)
        takeUpSizeChange();
    if (m_animation)
        CalculateAnimation(sync);
    if (!m_mixing) {
        delete sync;
        return;
    }
    int dropped = 0;
    // Only the source queues are thinned; each tick stands for an output frame and is kept.
    for (FrameQueue& queue : m_sources)
        dropped += CheckQueue(queue, m_queueLimit);
    if (dropped > 0) {
        const double now = GetSystemTimeMillisec();
        // The pause between log lines grows by 2000 ms with each line: 1000, 3000, 5000 and so on
        // up to m_dropLogIntervalMax. The notice below goes out at every drop and carries the
        // total since the start.
        if (now - m_lastDropLog > m_dropLogInterval) {
            m_lastDropLog = now;
            m_dropLogInterval = std::min(m_dropLogInterval + 2000, m_dropLogIntervalMax);
            DebugLog("EffectsCommander:: Drop %d frames", dropped);
        }
        m_totalDropped += dropped;
        auto notice = std::make_unique<NotifyEffectFrameDropCmd>();
        notice->droppedFrames = m_totalDropped;
        postToGui(std::move(notice));
    }
    // The queue length is reported only for sync ids divisible by 7, to spare the GUI thread.
    if (sync->id % 7 == 0) {
        int queued = 0;
        for (const FrameQueue& queue : m_sources)
            queued += int(queue.size());
        auto notice = std::make_unique<NotifyEffectQueueSizeCmd>();
        notice->queuedFrames = queued;
        postToGui(std::move(notice));
    }
    // Saved after CalculateAnimation, so the record holds the states of this very tick. The sync
    // packet ends in this queue and is not sent on.
    SaveFrame(sync, m_ticks, 0);
    if (!m_animation)
        return;
    // Modes 2 and 4 are mixed throughout. The others are mixed only while an animation runs or its
    // last ticks are outstanding, except mode 1 with several cameras.
    if (m_currentMode == 2 || m_currentMode == 4 || m_animation->AnimationTime() < 1 || !m_settled ||
        (m_currentMode == 1 && m_cameraCount > 1))
        MixAllFrame();
}

// Takes ownership of the packet. The states are copied now because the tick may be drawn much
// later, when the animation has moved on.
void EffectsCommander::SaveFrame(Packet* packet, FrameQueue& queue, int slot) {
    EffectFrame record;
    record.packet.reset(packet);
    if (m_animation) {
        for (int i = 0; i < kSlots; ++i)
            record.states[i] = m_animation->CurrentState(i);
        record.progress = m_animation->AnimationTime();
    }
    record.slot = slot;
    queue.push_back(std::move(record));
}

// Needs at least one tick in the queue; MixAllFrame checks that first.
bool EffectsCommander::frontTickDue() const {
    // The wait is measured between the oldest and the newest tick, not by the clock. Past the
    // limit the tick is due whatever is absent, so a silent source cannot stop the output.
    const double waited = m_ticks.back().packet->time - m_ticks.front().packet->time;
    if (waited >= (m_awaitFirstPictures ? kFirstPicturesWaitMs : kSourceWaitMs))
        return true;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Once a mix runs, only the sources that have delivered are awaited. A source switched on
        // later (by a mode change, or one that missed the start's wait) has no picture for the
        // ticks that were on their way before it came: waiting for its first frame would hold back
        // every picture of the broadcast for as long as the chain runs behind.
        if (!m_active[slot] || !(m_delivered[slot] || m_awaitFirstPictures))
            continue;
        // One queued picture is enough, whatever its time stamp; mixOneTick decides whether it
        // fits the tick.
        if (m_sources[slot].empty())
            return false;
    }
    return true;
}

void EffectsCommander::MixAllFrame() {
    // At most 10 ticks per sync packet: a backlog is worked off in steps, without holding the lock
    // for all of it.
    for (int round = 0; round < 10; ++round) {
        if (m_ticks.empty() || !frontTickDue())
            return;
        EffectFrame tick = std::move(m_ticks.front());
        m_ticks.pop_front();
        m_awaitFirstPictures = false;
        if (!mixOneTick(tick))
            return;
        // The tick's own progress counts, not the animation's current one, which runs ahead of the
        // queue.
        if (tick.progress >= 1)
            m_settled = true;
    }
}

// False when the tick ended the call (no memory for the frame).
bool EffectsCommander::mixOneTick(EffectFrame& tick) {
    const double t = tick.packet->time;
    for (int slot = 0; slot < kSlots; ++slot) {
        std::optional<EffectFrame> record = GetFrameForTime(m_sources[slot], t);
        // On a slot's first mix a picture later than the tick is accepted as well, so that the
        // slot need not start empty. The flag falls after this one tick, whether or not a picture
        // came.
        if (!record && m_firstFrame[slot] && !m_sources[slot].empty()) {
            record.emplace(std::move(m_sources[slot].front()));
            m_sources[slot].pop_front();
        }
        m_firstFrame[slot] = false;
        if (record)
            ApplyFrame(static_cast<VideoFrame*>(record->packet.release()), slot);
    }
    // Checked after the pictures were taken, so the source queues keep draining while there is no
    // renderer.
    if (!m_scene || !m_renderer)
        return true;
    // The frame takes the renderer's size: the renderer writes exactly width x height x 4 bytes.
    const int width = m_renderer->GetWidth(), height = m_renderer->GetHeight();
    auto frame = std::make_unique<VideoFrame>();
    frame->kindName = "VideoFrame";
    frame->id = tick.packet->id;
    frame->profileId = Packet::kNoProfile;
    frame->unscaled = true;
    RootServices* root = RootServices::of(this);
    const long long bytes = (long long)width * height * 4;
    // allocate takes an unsigned size, so a larger product would be cut off; 1280x720 needs
    // 3686400 bytes.
    if (bytes <= 0 || bytes > 0xFFFFFFFFll ||
        !frame->allocate(unsigned(bytes), root ? root->packetMemory() : nullptr)) {
        s_noMemory.log("EffectsCommander:: *** NO Memory!!");
        return false;
    }
    m_renderer->Activate();
    // The states come from the tick, so the picture shows the positions of its own time even when
    // it is drawn late.
    for (int slot = 0; slot < kSlots; ++slot)
        m_scene->SetFrameState(slot, tick.states[slot]);
    auto* buffer = reinterpret_cast<uint8_t*>(frame->data);
    if (m_firstRender) {
        m_firstRender = false;
        SafeMixRender(*frame);
        // SafeMixRender can leave the stage without renderer or scene, so both are tested again
        // before they are used below.
        if (!m_renderer || !m_scene)
            return true;
    } else {
        m_renderer->RenderBegin(buffer);
        m_scene->DrawAll();
        m_renderer->RenderEnd();
    }
    bool flip = true;
    // GetBuffer also reports the row order, which the frame passes on as `flipped`.
    const bool valid = m_renderer->GetBuffer(buffer, flip);
    frame->time = t;
    frame->flipped = flip;
    frame->format = VideoFrame::RGB32;
    frame->sourceKind = VideoFrame::NoSource;
    frame->setSize(width, height);
    frame->bytesPerLine = width * 4;
    // A frame without a valid picture is freed here, but the call still returns true so that the
    // next ticks are mixed.
    if (valid)
        sendLater(frame.release());
    return true;
}

void EffectsCommander::ApplyFrame(VideoFrame* frame, int slot) {
    // The frame is freed on return, so the pointer given to SetFrame holds only during that call.
    std::unique_ptr<VideoFrame> owned(frame);
    if (!m_scene)
        return;
    const int bits = stageBitsPerPixel(frame->format);
    // Only pictures whose rows all fit the buffer reach the renderer's textures.
    const long long needed = (long long)frame->width * frame->height * bits / 8;
    if (frame->width <= 0 || frame->height <= 0 || !frame->data || needed > (long long)frame->length)
        return;
    m_scene->SetFrame(slot, reinterpret_cast<const uint8_t*>(frame->data), frame->width, frame->height, bits,
                      frame->flipped);
}

// The records own their packets, so clearing the queues frees them too.
void EffectsCommander::ClearQueues() {
    for (FrameQueue& queue : m_sources)
        queue.clear();
    m_ticks.clear();
}

void EffectsCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("EffectsCommander::OnStartCommandPacket");
    RootServices* root = RootServices::of(this);
    {
        std::lock_guard<Mutex> lock(m_lock);
        m_firstChange = true;
        // -1 means no mode: no animation is made until one is requested.
        m_currentMode = m_previousMode = m_requestedMode = -1;
        m_lastSyncTime = 0;
        m_requestedAt = -1;
        m_enteringSync.store(-1);
        m_changeInProgress = false;
        m_settled = true;
        m_mixing = false;
        m_firstRender = true;
        m_sizeChanged = false;
        m_noRendererReported = false;
        m_awaitFirstPictures = false;
    }
    if (root) {
        auto progress = std::make_unique<ShowStartingProgressCmd>();
        progress->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Starting 3D Effect"));
        root->execCommandInQtThread(std::move(progress));
    }
    // The lock was released for the progress command and is taken again for the rest of the setup.
    std::lock_guard<Mutex> lock(m_lock);
    ClearQueues();
    settings::QuorvinSettings* all = root ? root->settingsRoot() : nullptr;
    if (all) {
        m_width = all->GetGeneralLevel()->GetItemValue<int>("widget_width", 0);
        m_height = all->GetGeneralLevel()->GetItemValue<int>("widget_height", 0);
    }
    m_cameraCount = 1;
    // Needs the size read just above, and must be repeated whenever that size changes.
    computeQueueLimit();
    m_totalDropped = 0;
    m_lastDropLog = GetSystemTimeMillisec();
    m_dropLogInterval = 1000;
    InitializeEffect();
    for (bool& first : m_firstFrame)
        first = true;
    for (bool& delivered : m_delivered)
        delivered = false;
    CommandTarget::OnStartCommandPacket(startPacket);
}

void EffectsCommander::computeQueueLimit() {
    m_queueLimit = queueLimitFor(m_width, m_height);
    DebugLog("EffectsCommander:: queue size limit %d frames", m_queueLimit);
}

void EffectsCommander::OnStopCommandPacket() {
    DebugLog("EffectsCommander::OnStopCommandPacket() enter");
    if (RootServices* root = RootServices::of(this)) {
        auto progress = std::make_unique<ShowStoppingProgressCmd>();
        progress->text = root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping 3D Effect"));
        root->execCommandInQtThread(std::move(progress));
    }
    DebugLog("EffectsCommander::StopBroadcast");
    {
        std::lock_guard<Mutex> lock(m_lock);
        ClearQueues();
        releaseRenderer();
        m_animation.reset();
        // Without this reset the next packet to arrive would make a new animation for the old
        // mode.
        m_requestedMode = -1;
        m_currentMode = -1;
    }
    DebugLog("EffectsCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

// The order is fixed: the renderer is activated first so that it is current while the scene gives
// up its textures, and it is destroyed only when nothing uses it any more. Afterwards both
// pointers are null, which mixOneTick tests.
void EffectsCommander::releaseRenderer() {
    if (m_renderer)
        m_renderer->Activate();
    m_scene.reset();
    DebugLogFlush();
    if (m_renderer)
        m_renderer->Destroy();
    m_renderer.reset();
}

// Without root services the command is simply freed; its notices are informative and no caller
// waits for an answer.
void EffectsCommander::postToGui(std::unique_ptr<Command> command) {
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(command));
}
