#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

class SuggestionWindow;

// Turns the health monitor's low-memory alarm (MemorySuggestionCmd) into a hint asking the user to
// close other programs. A hint shows only when none is up, hints are wanted ("neverresolutionscreen"
// is false) and the program clock is more than 30 s past the last hint's showing or dismissal; it
// fades out by itself 10 s after it shows. Ok with the box ticked turns every hint off.
//
// Not threaded: built, driven (commands, buttons, the fade) and destroyed on the GUI thread. The
// clock is the program clock unless a test sets its own.
class MemorySuggestionCommander : public CommandTarget {
public:
    using TimeSource = double (*)();
    static constexpr double kQuietMs = 30000;
    static constexpr int kFadeDelayMs = 10000;
    // The untranslated texts of the hint.
    static constexpr const char* kTitle = QT_TRANSLATE_NOOP("GlobalCommander", "Warning");
    static constexpr const char* kText = QT_TRANSLATE_NOOP(
        "GlobalCommander", "Your computer is about to run out of physical||memory and will start to use "
                           "disk memory,||which might hurt performance.||Please close some programs to "
                           "resolve this issue");

    MemorySuggestionCommander(CommandTarget* parent, const char* name);
    ~MemorySuggestionCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void setTimeSource(TimeSource now) { m_now = now; }
    SuggestionWindow* suggestionWindow() const { return m_window; }

private:
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void ShowSuggestion();
    void CreateSuggestWindow(bool lock);
    void DestroySuggestWindow(bool lock);
    void btnOkPressed();
    void btnClosePressed();

    Mutex m_lock;
    SuggestionWindow* m_window = nullptr;
    EventHandler<MemorySuggestionCommander> m_okHandler{this, &MemorySuggestionCommander::btnOkPressed};
    EventHandler<MemorySuggestionCommander> m_closeHandler{this, &MemorySuggestionCommander::btnClosePressed};
    bool m_shown = false;
    bool m_enabled = false;
    double m_lastShownTime = 0.0;
    TimeSource m_now;
};
