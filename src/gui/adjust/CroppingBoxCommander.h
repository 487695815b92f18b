#pragma once

#include "gui/adjust/CroppingBoxBtnHandler.h"
#include "gui/adjust/CroppingPreviewSampler.h"

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class CropBtnTimer;
class CroppingWinBox;
class VideoFrame;

// Owns the cropping dialog. CroppingBoxCmd (outside a broadcast) selects the capture device of
// "capture_device", loads its stored configuration, makes this commander the receiver of its
// frames, starts capture and runs the dialog modally; SAVE writes "cropping_top", "_right",
// "_left" and "_bottom" to the global settings. While a broadcast runs the request is refused
// with a message box and the capture manager is left alone.
//
// Threads: everything runs on the GUI thread except AddPacket, which the capture device calls on
// its own thread. AddPacket holds the commander lock while it hands a frame to the window (lock
// order: commander lock, then the window's state lock); it turns at most one frame per 50 ms into a
// preview and asks the GUI thread for the repaint. The close paths clear the preview flag under the
// commander lock and end the dialog after releasing it. The repeat timer of a held step button
// belongs to the commander and goes on every close path.
class CroppingBoxCommander : public CommandTarget {
public:
    using TimeSource = std::function<double()>;

    CroppingBoxCommander(CommandTarget* parent, const char* name = "CroppingBoxCommander");
    ~CroppingBoxCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void AddPacket(Packet* packet) override;

    // The control actions (see CroppingBoxBtnHandler): 0 close, 1 SAVE, 2 CANCEL, 3 to 10 a step,
    // 11 to 18 a step button held, 19 released, 20 to 23 an edit changed.
    void onAction(int action);
    void btnClosePressed();
    void btnOkPressed();
    void btnCancelPressed();
    void btnCroppingPressed(int action);
    void btnCroppingLowPressed(int action);
    void btnCroppingLowReleased();
    void editCroppingOut(int action);
    void updatePreview();

    // The clock of the 50 ms gate; tests inject one.
    void setTimeSource(TimeSource now) { m_now = std::move(now); }
    CroppingWinBox* window() const { return m_window.get(); }
    CropBtnTimer* repeatTimer() const { return m_repeatTimer.get(); }
    bool isBusy() const { return m_busy; }
    // What the last dialog ended with: 0 SAVE, 2 CANCEL, 3 closed; -1 before any.
    int lastResult() const { return m_lastResult; }
    // Frames turned into previews since the commander was made.
    int previewsShown() const { return m_previewsShown.load(); }

private:
    void onCroppingBoxCmd(Command* command);
    void onQuitCmd();
    void onSelectedDeviceChangedCmd();
    void CreateHandlers();
    void DestroyHandlers();
    // Clears the preview flag under the lock, stops the repeat and ends the dialog with result.
    void closeDialog(int result, bool save);
    // The frame to show, converted when needed; null (the frame deleted) when it cannot be shown.
    VideoFrame* showable(VideoFrame* frame);
    // Shows a frame the sampler makes at the fitted size; false when it takes no such frame.
    bool showSampled(const VideoFrame& frame);

    std::unique_ptr<CroppingWinBox> m_window;
    CroppingPreviewSampler m_sampler;
    std::array<std::unique_ptr<CroppingBoxBtnHandler>, 24> m_handlers;
    std::unique_ptr<CropBtnTimer> m_repeatTimer;
    bool m_busy = false;
    int m_lastResult = -1;
    TimeSource m_now;

    // The frame path against the close paths.
    Mutex m_lock;
    bool m_previewFlag = false;
    double m_lastPreviewTime = 0;
    bool m_wrongFormatLogged = false;
    // The preview flag for the check before the lock: frames that come while previews are off are
    // dropped without waiting for it.
    std::atomic<bool> m_previewing{false};
    std::atomic<int> m_previewsShown{0};
};
