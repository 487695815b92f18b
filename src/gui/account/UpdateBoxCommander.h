#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"

#include <QUrl>

#include <functional>
#include <memory>

class QWidget;
class UpdateWin;

// Runs the update box modally for each UpdateBoxCmd and writes the pressed button into its result:
// 0 install, 1 skip, 2 remind, 3 closed (the cross, Escape, a close from outside or a QuitCmd). A
// request that comes while a box is open is dropped and keeps its preset result. A new box is built
// for every request; its release notes are update_host + "/vry/releasenotes_mac.html".
//
// Not threaded: GUI thread only.
class UpdateBoxCommander : public CommandTarget {
public:
    static constexpr const char* kReleaseNotesPath = "/vry/releasenotes_mac.html";
    // Makes the release notes view for a box: a web view loading the page unless a test sets its own.
    using NotesFactory = std::function<QWidget*(const QUrl& page)>;

    UpdateBoxCommander(CommandTarget* parent, const char* name);
    ~UpdateBoxCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void setNotesFactory(NotesFactory factory) { m_notesFactory = std::move(factory); }
    // The open box, for the GUI root's visible-windows answer; null when none is open.
    UpdateWin* window() const { return m_window.get(); }
    // What the GUI root reads as the open box (a test may present its own).
    virtual QWidget* updateWindow() const;
    bool isBusy() const { return m_busy; }

private:
    void onUpdateBoxCmd(Command* command);
    void onQuitCmd();
    void CreateHandlers();
    void btnOkPressed();
    void btnNoPressed();
    void btnCancelPressed();
    void btnClosePressed();

    EventHandler<UpdateBoxCommander> m_okHandler{this, &UpdateBoxCommander::btnOkPressed};
    EventHandler<UpdateBoxCommander> m_noHandler{this, &UpdateBoxCommander::btnNoPressed};
    EventHandler<UpdateBoxCommander> m_cancelHandler{this, &UpdateBoxCommander::btnCancelPressed};
    EventHandler<UpdateBoxCommander> m_closeHandler{this, &UpdateBoxCommander::btnClosePressed};
    std::unique_ptr<UpdateWin> m_window;
    NotesFactory m_notesFactory;
    bool m_busy = false;
};
