// The effects stage's mode changes: the layout animation's targets, the sources switched on and
// off through the root, which scene slots the mixing waits for, and when mixing stops.
#include "Commanders/EffectsCommander.h"

#include "Commanders/GlEffectAnimation.h"
#include "Commanders/RenderEffect.h"
#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"

#include <mutex>

namespace {

enum SourceBits : int { CameraBit = 1, ScreenBit = 2 };

StartSourceCmd* makeStart(int bits) {
    auto* command = new StartSourceCmd();
    command->mask = bits;
    return command;
}

StopSourceCmd* makeStop(int bits) {
    auto* command = new StopSourceCmd();
    command->mask = bits;
    return command;
}

// Made once; every run executes a copy.
StartSourceCmd* const camera_start_cmd = makeStart(CameraBit);
StartSourceCmd* const screen_start_cmd = makeStart(ScreenBit);
StartSourceCmd* const camera_screen_start_cmd = makeStart(CameraBit | ScreenBit);
StopSourceCmd* const camera_stop_cmd = makeStop(CameraBit);
StopSourceCmd* const screen_stop_cmd = makeStop(ScreenBit);

struct Layout {
    int screen;
    int camera;
};

// The (screen state, camera state) of each mode; false for a mode outside the table.
bool layoutOf(int mode, Layout& layout) {
    switch (mode) {
    case 0:
        layout = {GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraHiddenLeft};
        return true;
    case 1:
        layout = {GlEffectAnimation::DesktopOutRight, GlEffectAnimation::CameraOnly};
        return true;
    case 2:
        layout = {GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraSmall};
        return true;
    case 4:
        layout = {GlEffectAnimation::Desktop3d, GlEffectAnimation::Camera3d};
        return true;
    default:
        return false;
    }
}

} // namespace

void EffectsCommander::onBroadcastingModeCmd(Command* command) {
    const int mode = static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode;
    {
        std::lock_guard<Mutex> lock(m_lock);
        m_requestedMode = mode;
        if (m_firstChange) {
            m_currentMode = m_previousMode = mode;
            m_changeInProgress = true;
            NotifyChangedStarted();
        } else {
            // The chain may still hold seconds of media from before this moment: the sources the
            // change mixes start now, so that their pictures are on their way (see changeDue).
            m_requestedAt = m_enteringSync.load();
            if (mode != m_currentMode && isStarted() && m_requestedAt > m_lastSyncTime)
                queueSourceCommand(camera_screen_start_cmd);
        }
    }
    runSourceCommands();
}

void EffectsCommander::queueSourceCommand(Command* command) {
    if (m_pendingSourceCount < int(std::size(m_pendingSourceCommands)))
        m_pendingSourceCommands[m_pendingSourceCount++] = command;
}

void EffectsCommander::runSourceCommands() {
    Command* commands[std::size(m_pendingSourceCommands)];
    int count = 0;
    {
        std::lock_guard<Mutex> lock(m_lock);
        count = m_pendingSourceCount;
        for (int i = 0; i < count; ++i)
            commands[i] = m_pendingSourceCommands[i];
        m_pendingSourceCount = 0;
    }
    // Each run walks the tree with a copy of its command: the mode command's thread and the chain's
    // thread may both run queued commands, and a command carries its forwarding state as it goes.
    CommandTarget* root = RootServices::topOf(this);
    for (int i = 0; i < count; ++i) {
        if (auto* start = dynamic_cast<StartSourceCmd*>(commands[i])) {
            StartSourceCmd run(*start);
            root->execCommand(&run);
        } else if (auto* stop = dynamic_cast<StopSourceCmd*>(commands[i])) {
            StopSourceCmd run(*stop);
            root->execCommand(&run);
        }
    }
}

// A change to a layout that passes one source through waits until that source's pictures reach
// the stage: the chain may still hold seconds of media from before the source was switched on, and
// the layout would pass nothing through until the chain got there. It waits no longer than until
// the chain reaches the moment the change was asked for. Every other change is due at once.
bool EffectsCommander::changeDue(double syncTime) const {
    if (!(syncTime < m_requestedAt))
        return true;
    if (m_requestedMode == 0)
        return m_delivered[0];
    if (m_requestedMode == 1)
        return m_delivered[1];
    return true;
}

void EffectsCommander::CalculateAnimation(Packet* sync) {
    if (m_currentMode != m_requestedMode && changeDue(sync->time)) {
        m_changeInProgress = true;
        NotifyChangedStarted();
        m_currentMode = m_requestedMode;
        m_settled = false;
    }
    const double elapsed = (sync->time - m_lastSyncTime) / 1000.0;
    m_lastSyncTime = sync->time;
    if (m_animation->Mode() != m_currentMode)
        SetAnimatorMode(*m_animation, m_currentMode);
    if (m_animation->AnimationTime() < 1)
        m_animation->AplyAnimation(float(elapsed));
    if (m_changeInProgress && m_animation->AnimationTime() >= 1 && m_settled) {
        m_previousMode = m_currentMode;
        NotifyChangedFinished();
    }
}

void EffectsCommander::NotifyChangedStarted() {
    // Only a broadcast that starts in a mix waits for its sources' first pictures.
    m_awaitFirstPictures = m_firstChange;
    if (m_firstChange) {
        m_firstChange = false;
        if (m_currentMode == 0) {
            queueSourceCommand(screen_start_cmd);
            SetFrameActivation(true, false);
            return;
        }
        if (m_currentMode == 1) {
            queueSourceCommand(camera_start_cmd);
            SetFrameActivation(false, true);
            return;
        }
    }
    queueSourceCommand(camera_screen_start_cmd);
    SetFrameActivation(true, true);
    m_mixing = true;
}

void EffectsCommander::NotifyChangedFinished() {
    m_changeInProgress = false;
    // A later change already asked for has started the sources it needs: none is stopped now.
    const bool laterChange = m_requestedMode != m_currentMode;
    switch (m_currentMode) {
    case 0:
        queueSourceCommand(screen_start_cmd);
        if (!laterChange)
            queueSourceCommand(camera_stop_cmd);
        for (int slot = 1; slot < kSlots; ++slot)
            m_delivered[slot] = false;
        SetFrameActivation(true, false);
        Effect3dModeFinish();
        m_mixing = false;
        return;
    case 1:
        if (!laterChange)
            queueSourceCommand(screen_stop_cmd);
        queueSourceCommand(camera_start_cmd);
        m_delivered[0] = false;
        SetFrameActivation(false, true);
        Effect3dModeFinish();
        m_mixing = m_cameraCount != 1;
        return;
    default:
        queueSourceCommand(camera_screen_start_cmd);
        SetFrameActivation(true, true);
        m_mixing = true;
    }
}

void EffectsCommander::SetFrameActivation(bool screen, bool cameras) {
    m_active[0] = screen;
    if (m_cameraCount < 1 || m_cameraCount > 3)
        return;
    for (int slot = 1; slot <= m_cameraCount; ++slot)
        m_active[slot] = cameras;
}

void EffectsCommander::Effect3dModeFinish() {
    ClearQueues();
    if (m_scene) {
        if (m_renderer)
            m_renderer->Activate();
        m_scene->EffectFinish();
    }
    for (bool& first : m_firstFrame)
        first = true;
}

void EffectsCommander::SetAnimatorMode(GlEffectAnimation& animation, int mode) {
    const int previous = animation.Mode();
    const bool settledScreen = previous == 0 && animation.AnimationTime() >= 1;
    switch (mode) {
    case 0:
        animation.SetDesktopState(GlEffectAnimation::DesktopFull, true);
        animation.SetCameraState(previous == 2 ? GlEffectAnimation::CameraHiddenBelow
                                               : GlEffectAnimation::CameraHiddenLeft,
                                 true);
        break;
    case 1:
        animation.SetDesktopState(GlEffectAnimation::DesktopOutRight, true);
        animation.SetCameraState(GlEffectAnimation::CameraOnly, true);
        break;
    case 2:
        animation.SetDesktopState(GlEffectAnimation::DesktopFull, true);
        animation.SetCameraState(GlEffectAnimation::CameraSmall, true);
        if (settledScreen)
            animation.SetCameraState(GlEffectAnimation::CameraHiddenBelow, false);
        break;
    case 4:
        animation.SetDesktopState(GlEffectAnimation::Desktop3d, true);
        animation.SetCameraState(GlEffectAnimation::Camera3d, true);
        if (settledScreen)
            animation.SetCameraState(GlEffectAnimation::CameraHiddenLeft, false);
        break;
    default:
        break;
    }
    animation.CalculateSpeed();
    animation.SetMode(mode);
}

void EffectsCommander::InitializeAnimation() {
    m_animation = std::make_unique<GlEffectAnimation>();
    m_animation->SetCameraCount(m_cameraCount);
    Layout layout;
    if (layoutOf(m_currentMode, layout)) {
        m_animation->SetDesktopState(layout.screen, true);
        m_animation->SetCameraState(layout.camera, true);
    }
    if (layoutOf(m_previousMode, layout)) {
        m_animation->SetDesktopState(layout.screen, false);
        m_animation->SetCameraState(layout.camera, false);
    }
    m_animation->SetMode(m_currentMode);
    m_animation->CalculateSpeed();
    m_animation->FinishAnimation();
}
