#pragma once

#include <functional>

class GuiAnswers;

// Carries a piece of work from another thread to the GUI thread and waits for it. When the GUI
// thread has not taken it up within the time-out (it may itself be waiting for the caller), the
// work is withdrawn and never runs; once it has begun, the caller waits for its end, because the
// work uses what the caller holds. Once the GUI thread answers no more (the program quits), work it
// has not taken up is withdrawn at once.
class GuiHandOver {
public:
    // True when the work ran; false when it was withdrawn or there is no application object to
    // carry it.
    static bool runBlocking(std::function<void()> work, int timeoutMs, GuiAnswers* answers = nullptr);
};
