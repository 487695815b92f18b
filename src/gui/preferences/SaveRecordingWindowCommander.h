#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"

class SaveRecordingWindow;

// Answers SaveRecordingWindowCmd: runs a new "SAVE YOUR RECORDING" dialog modally, centred on the
// main window's monitor, and writes the result (0 keep, 1 delete) and the name as typed into the
// command. DELETE RECORDING asks for confirmation with a Yes/No box and deletes only on Yes. One
// dialog at a time: a request while one runs gets 0 and an empty name. A QuitCmd or a close from
// outside ends a running dialog with 0 and an empty name, which the sender treats as no answer.
//
// Not threaded: built, used and destroyed on the GUI thread, never with a dialog open (a quit ends
// the run first).
class SaveRecordingWindowCommander : public CommandTarget {
public:
    SaveRecordingWindowCommander(CommandTarget* parent, const char* name);
    ~SaveRecordingWindowCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    SaveRecordingWindow* openDialog() const { return dialog; }
    bool isBusy() const { return busy; }

private:
    void onSaveRecordingWindowCmd(Command* command);
    void onQuitCmd();
    void CreateHandlers();
    void btnSavePressed();
    void btnDeletePressed();

    SaveRecordingWindow* dialog = nullptr;
    EventHandler<SaveRecordingWindowCommander> m_save{this, &SaveRecordingWindowCommander::btnSavePressed};
    EventHandler<SaveRecordingWindowCommander> m_delete{this,
                                                        &SaveRecordingWindowCommander::btnDeletePressed};
    bool busy = false;
};
