#pragma once

#include "Control/CommandTarget.h"

#include <memory>
#include <vector>

class CornerWindow;
class CornerWindowsContainer;
class QWidget;

// The commander of the broadcast's control bar: the bar window (GuiWindowMask 0x08), the preview
// window (0x40) and the frame pieces around the captured desktop region (0x20). The frame exists
// from construction; initialize builds the two windows hidden; a QuitCmd closes them all. It has no
// children: a command ends here. Not threaded: built, used and destroyed on the GUI thread.
class BroadcastDialogCommander : public CommandTarget {
public:
    BroadcastDialogCommander(CommandTarget* parent, const char* name);
    ~BroadcastDialogCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Null before initialize.
    QWidget* controlBarWindow() const { return m_bar.get(); }
    QWidget* previewWindow() const { return m_preview.get(); }
    CornerWindowsContainer& cornerWindows() { return *m_corners; }

private:
    std::unique_ptr<CornerWindowsContainer> m_corners;
    std::vector<std::unique_ptr<CornerWindow>> m_cornerPieces;
    std::unique_ptr<QWidget> m_bar;
    std::unique_ptr<QWidget> m_preview;
};
