#pragma once

#include "Control/CommandTarget.h"

#include <QObject>

#include <functional>
#include <memory>

class Command;
class GuiStressTarget;
class TestTimer;

// The GUI stress test: once started by a TestCmd without a target, it presses, on a one-second
// tick at randomly drawn moments, the go-live button of the main window, the stop button of the
// control bar and the control bar's source-mode buttons, through the handlers those commanders
// run for a click. The main dialog (role 1), the preferences (role 2, kept and never pressed) and
// the control bar (role 3) register themselves with TestCmd at their initialisation; a press whose
// target has not registered, or offers no presses, is left out while the schedule goes on.
//
// Every choice is one draw of the generator, taken in a fixed order, so a seed replays a run: the
// generator is std::minstd_rand seeded from the program clock, or from the seed given. The seed
// and every action are logged ("stress: tick 12 go live"). A QuitCmd stops the timer, so nothing
// is pressed while the program winds down.
//
// GUI thread only; no pins, no thread, no children.
class TestCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 22;
    // Next actions: go live, stop, two kinds of wait, switch the source mode.
    enum TestCommandType { GoLive = 1, Stop = 2, Wait3 = 3, Wait4 = 4, SwitchMode = 5 };
    using Draw = std::function<unsigned()>;

    TestCommander(CommandTarget* parent, const char* name);
    ~TestCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Replaces the generator by minstd_rand with this seed and draws the first action again.
    void reseed(unsigned seed);
    // Replaces the generator by the given draws (tests) and draws the first action again.
    void setDraw(Draw draw);

    void onTestCmd(Command* command);
    // One tick of the test timer with its new count.
    void timerEvent(int tick);
    void GenerateRandomAction(TestCommandType action);

    TestCommandType nextAction() const { return m_nextAction; }
    int nextTick() const { return m_nextTick; }
    bool isRunning() const;
    unsigned seed() const { return m_seed; }

private:
    void drawFirstAction();
    // From a stop or a wait: go live in 1 to 10 ticks, or wait again in 1 to 5.
    void scheduleAfterIdle();
    GuiStressTarget* stressTarget(CommandTarget* target) const;

    TestCommandType m_nextAction = Wait4;
    int m_nextTick = 1;
    std::unique_ptr<TestTimer> m_timer;
    CommandTarget* m_mainDialog = nullptr;
    CommandTarget* m_preferences = nullptr;
    CommandTarget* m_controlBar = nullptr;
    unsigned m_seed = 0;
    Draw m_draw;
    int m_currentTick = 0;
};

// The one-second tick of the stress test. GUI thread.
class TestTimer : public QObject {
    Q_OBJECT
public:
    explicit TestTimer(TestCommander* owner) : m_owner(owner) {}
    ~TestTimer() override;

    // (Re)starts the timer with the period and sets the tick count to 0.
    void start(int periodMs);
    void stop();
    bool isRunning() const { return m_timerId != 0; }
    int tickCount() const { return m_tickCount; }
    // One tick, as the Qt timer gives it.
    void tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
    int m_tickCount = 0;
    TestCommander* m_owner;
};
