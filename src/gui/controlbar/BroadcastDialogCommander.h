#pragma once

#include "Control/CommandTarget.h"

#include <QRect>

#include <atomic>
#include <memory>
#include <vector>

class CornerWindow;
class CornerWindowsContainer;
class DesktopHandler;
class PreviewWindow;
class QWidget;

// The commander of the broadcast control bar: it owns the bar window (GuiWindowMask 0x08), the
// frame pieces around the captured desktop region (0x20, from construction) and the separate
// preview window (0x40), where it shows the live picture while a broadcast runs: the window is sized
// to the current level's picture and shown at each start, hidden at each stop. Each start also
// places the capture region ("captureleft", "capturetop", "capturewidth", "captureheight" clipped
// into their display, or the whole primary display when no size is set) and sends it to the
// desktop source as CaptureAreaCmd. A quit closes them all. It has no pins and no children, and passes no command on.
//
// Threads: built, initialised and destroyed on the GUI thread, which also brings the start, stop
// and quit commands. PreviewCmd comes synchronously on the pipeline's preview thread: its handler
// reads only the atomic flag and hands the picture to the window, which copies it under its own
// lock before the call returns.
class BroadcastDialogCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 35;

    BroadcastDialogCommander(CommandTarget* parent, const char* name);
    ~BroadcastDialogCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onQuitCmd();
    void onPreviewCmd(Command* command);

    // Null until initialize.
    PreviewWindow* previewWindow() const { return m_previewWindow.get(); }
    QWidget* controlBarWindow() const { return m_bar.get(); }
    CornerWindowsContainer& cornerWindows() { return *m_corners; }
    bool isPreviewInWindow() const { return m_previewInWindow.load(); }

private:
    // The picture size of the current level (widget_width x widget_height), each at least 1.
    QSize levelPictureSize();
    // Sizes the window to the level's picture and centres it on the desktop.
    void placePreviewWindow();
    QRect firstCaptureRegion(DesktopHandler& desktop);
    void applyFirstCaptureRegion();
    // Executes CaptureAreaCmd with the region through the root.
    void sendCaptureArea();

    std::unique_ptr<CornerWindowsContainer> m_corners;
    std::vector<std::unique_ptr<CornerWindow>> m_cornerPieces;
    std::unique_ptr<QWidget> m_bar;
    std::unique_ptr<PreviewWindow> m_previewWindow;
    std::atomic<bool> m_previewInWindow{false};
};
