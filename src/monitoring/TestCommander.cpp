/*
 * Works as a small state machine: m_nextAction and m_nextTick hold one pending step, and carrying
 * it out draws its successor. TestTimer counts Qt timer events and hands the count to
 * TestCommander::timerEvent, which runs GenerateRandomAction when the count equals m_nextTick. The
 * order and number of draws decide what a logged seed replays, so adding, dropping or moving a
 * draw changes old runs.
 */
#include "monitoring/TestCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"
#include "monitoring/GuiStressTarget.h"

#include <QTimerEvent>

#include <random>

namespace {

// std::function may be copied; the shared pointer makes all copies advance the same generator
// state.
std::function<unsigned()> minstd(unsigned seed) {
    auto generator = std::make_shared<std::minstd_rand>(seed);
    return [generator] { return unsigned((*generator)()); };
}

const char* modeName(GuiStressTarget::Mode mode) {
    switch (mode) {
    case GuiStressTarget::Mode::Camera: return "camera";
    case GuiStressTarget::Mode::Screen: return "screen";
    case GuiStressTarget::Mode::Mix2D: return "2d mix";
    case GuiStressTarget::Mode::Mix3D: return "3d mix";
    }
    return "?";
}

} // namespace

TestCommander::TestCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
    reseed(unsigned(GetSystemTimeMillisec()));
}

TestCommander::~TestCommander() = default;

void TestCommander::reseed(unsigned seed) {
    m_seed = seed;
    m_draw = minstd(seed);
    drawFirstAction();
}

void TestCommander::setDraw(Draw draw) {
    m_draw = std::move(draw);
    drawFirstAction();
}

// An odd first draw gives GoLive; an even one takes a second draw, where odd gives 4 - 1 = Wait3
// and even gives Wait4. The tick goes back to 1, which suits a timer whose count has not yet
// passed 1.
void TestCommander::drawFirstAction() {
    m_nextAction = m_draw() & 1 ? GoLive : TestCommandType(4 - (m_draw() & 1));
    m_nextTick = 1;
}

// The base initialisation is not run: no thread and no children.
void TestCommander::initialize() {
    if (!m_timer)
        m_timer = std::make_unique<TestTimer>(this);
}

void TestCommander::execCommand(Command* command) {
    switch (command->type()) {
    case TestCmd::kTypeId:
        logHandlerEnter(command);
        onTestCmd(command);
        logHandlerLeave(command);
        break;
    case QuitCmd::kTypeId:
        if (m_timer && m_timer->isRunning()) {
            m_timer->stop();
            DebugLog("stress: stopped at quit");
        }
        break;
    default:
        break;
    }
}

void TestCommander::ReceivePacket(Packet*, int) {}

bool TestCommander::isRunning() const {
    return m_timer && m_timer->isRunning();
}

void TestCommander::onTestCmd(Command* command) {
    const auto* test = static_cast<TestCmd*>(command);
    // A TestCmd that carries a commander only registers it under its role and returns; one without
    // a commander starts the run.
    if (test->commander) {
        switch (test->role) {
        case 1: m_mainDialog = test->commander; break;
        case 2: m_preferences = test->commander; break;
        case 3: m_controlBar = test->commander; break;
        default: break;
        }
        return;
    }
    // The start also works when initialize has not run yet.
    if (!m_timer)
        initialize();
    DebugLog("stress: started with seed %u, first action %d at tick %d", m_seed, int(m_nextAction), m_nextTick);
    m_timer->start(1000);
}

void TestCommander::timerEvent(int tick) {
    m_currentTick = tick;
    // Equality is enough, because every action moves m_nextTick on by at least 1.
    if (tick == m_nextTick)
        GenerateRandomAction(m_nextAction);
}

// Gives null both for a target that has not registered and for one that does not implement
// GuiStressTarget.
GuiStressTarget* TestCommander::stressTarget(CommandTarget* target) const {
    return target ? dynamic_cast<GuiStressTarget*>(target) : nullptr;
}

void TestCommander::scheduleAfterIdle() {
    if (m_draw() & 1) {
        m_nextAction = GoLive;
        m_nextTick += int(m_draw() % 10) + 1;
    } else {
        m_nextAction = TestCommandType(4 - (m_draw() & 1));
        m_nextTick += int(m_draw() % 5) + 1;
    }
}

void TestCommander::GenerateRandomAction(TestCommandType action) {
    const int tick = m_currentTick;
    switch (action) {
    case GoLive: {
        // About one time in ten a stop follows, otherwise a mode switch. At tick 12, draws of 25
        // and 47 give 25 % 10 = 5, so Stop, and 47 % 30 + 1 = 18 ticks, so tick 30.
        if (m_draw() % 10 == 5) {
            m_nextAction = Stop;
            m_nextTick += int(m_draw() % 30) + 1;
        } else {
            m_nextAction = SwitchMode;
            m_nextTick += int(m_draw() % 10) + 1;
        }
        // The target is looked up after the draws, so a missing one does not shift the sequence.
        GuiStressTarget* target = stressTarget(m_mainDialog);
        DebugLog("stress: tick %d go live%s", tick, target ? "" : " (no target)");
        if (target)
            target->pressGoLive();
        break;
    }
    case Stop: {
        scheduleAfterIdle();
        GuiStressTarget* target = stressTarget(m_controlBar);
        DebugLog("stress: tick %d stop%s", tick, target ? "" : " (no target)");
        if (target)
            target->pressStop();
        break;
    }
    case Wait3:
    case Wait4:
        scheduleAfterIdle();
        DebugLog("stress: tick %d wait", tick);
        break;
    case SwitchMode: {
        if (m_draw() % 10 == 5) {
            m_nextAction = Stop;
            m_nextTick += int(m_draw() % 20) + 1;
        } else {
            m_nextAction = SwitchMode;
            m_nextTick += int(m_draw() % 10) + 1;
        }
        // Up to three draws pick the mode: camera about half the time, screen a quarter, and the
        // two mixes an eighth each.
        GuiStressTarget::Mode mode = GuiStressTarget::Mode::Mix3D;
        if (m_draw() & 1)
            mode = GuiStressTarget::Mode::Camera;
        else if (m_draw() & 1)
            mode = GuiStressTarget::Mode::Screen;
        else if (m_draw() & 1)
            mode = GuiStressTarget::Mode::Mix2D;
        GuiStressTarget* target = stressTarget(m_controlBar);
        DebugLog("stress: tick %d %s%s", tick, modeName(mode), target ? "" : " (no target)");
        if (target)
            target->pressMode(mode);
        break;
    }
    }
}

TestTimer::~TestTimer() {
    stop();
}

void TestTimer::start(int periodMs) {
    // Stopping first leaves at most one Qt timer alive for this object.
    stop();
    m_tickCount = 0;
    m_timerId = startTimer(periodMs);
}

void TestTimer::stop() {
    // Id 0 stands for not running, which makes a second stop harmless.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void TestTimer::tick() {
    ++m_tickCount;
    m_owner->timerEvent(m_tickCount);
}

void TestTimer::timerEvent(QTimerEvent* event) {
    // Timer events with another id do not count as ticks.
    if (event->timerId() == m_timerId)
        tick();
}
