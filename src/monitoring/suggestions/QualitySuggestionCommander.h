#pragma once

#include "gui/widgets/EventHandler.h"

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

class SuggestionWindow;

// Watches while a broadcast runs whether it delivers the frame rate its quality level asks for:
// every 10 s it asks the tree for the frames that left the encoders (GetTotalFramesCmd) and, after
// the second check in a row whose shortfall exceeds "borderresolutionscreen", shows one hint per
// broadcast whose advice depends on what is broadcast (screen, camera), the captured area and the
// camera's frame interval. Ok with the hint's box ticked turns every hint off through
// "neverresolutionscreen"; either button ends the checks for the rest of the broadcast.
// The hint is a window only while the camera alone is broadcast: a window over the screen would be
// in the captured picture that viewers get, so with the screen broadcast (and when the screen
// comes into the broadcast while the window is up) the advice goes to the control bar's status
// line instead (BroadcastStatusMessageCmd, kBarAdviceStatus) and stays there for the broadcast.
//
// Not threaded: built, driven (commands, the check timer on ToolkitTimers, the buttons) and
// destroyed on the GUI thread. No answer to GetTotalFramesCmd reads as 0 frames and changes nothing.
class QualitySuggestionCommander : public CommandTarget {
public:
    // The periodic check, a command type no catalogue class carries.
    static constexpr int kQualitySuggestionCmdType = 78;
    static constexpr const char* kTitle =
        QT_TRANSLATE_NOOP("GlobalCommander", "Quality resolution suggestion");

    // The untranslated advice of the hint for a broadcasting mode (0 screen, 1 camera, 2 and 4
    // mixes), the captured area and the camera's frame interval (ms); null for any other mode.
    static const char* adviceText(int mode, int width, int height, int frameInterval);

    // The bar's status for the advice; its text index is one of the two advices below.
    static constexpr int kBarAdviceStatus = 5;
    enum BarAdvice : int { LowerScreenResolution = 0, LowerQuality = 1 };
    // Whether the broadcasting mode carries the screen (screen, 2D and 3D mix).
    static bool capturesScreen(int mode) { return mode == 0 || mode == 2 || mode == 4; }

    QualitySuggestionCommander(CommandTarget* parent, const char* name);
    ~QualitySuggestionCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // The check the timer runs.
    void onQualitySuggestionCmd();

    SuggestionWindow* suggestionWindow() const { return m_window; }
    bool isChecking() const;

private:
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onCaptureAreaCmd(Command* command);
    void onBroadcastingModeCmd(Command* command);

    int GetActualFps(int totalFrames);
    void ShowMessageSuggestion(int actualFps, double frameInterval);
    void CheckDesktopResolution(int mode, int frameInterval);
    void CreateHandlers();
    int requiredFps();
    void btnOkPressed();
    void btnClosePressed();
    void deleteWindow();
    void showAdviceOnBar();

    Mutex m_lock;
    SuggestionWindow* m_window = nullptr;
    EventHandler<QualitySuggestionCommander> m_okHandler{this, &QualitySuggestionCommander::btnOkPressed};
    EventHandler<QualitySuggestionCommander> m_closeHandler{this,
                                                            &QualitySuggestionCommander::btnClosePressed};
    int m_capturedWidth = 0;
    int m_capturedHeight = 0;
    bool m_suggested = false;
    bool m_shortfallSeen = false;
    int m_requiredFps = 0;
    int m_broadcastingMode = 0;
    int m_allowedShortfall = 0;
    int m_lastTotalFrames = 0;
    Mutex m_modeLock;
    Mutex m_areaLock;
    bool m_enabled = false;
    int m_checkCount = 0;
};
