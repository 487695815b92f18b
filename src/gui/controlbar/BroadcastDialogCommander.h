#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <memory>

class PreviewWindow;

// The commander of the broadcast control bar; for now it owns the separate preview window and
// shows the live picture there while a broadcast runs: the window is sized to the current level's
// picture and shown at each start, hidden at each stop. It has no pins and no children, and passes
// no command on.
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
    bool isPreviewInWindow() const { return m_previewInWindow.load(); }

private:
    // The picture size of the current level (widget_width x widget_height), each at least 1.
    QSize levelPictureSize();
    // Sizes the window to the level's picture and centres it on the desktop.
    void placePreviewWindow();

    std::unique_ptr<PreviewWindow> m_previewWindow;
    std::atomic<bool> m_previewInWindow{false};
};
