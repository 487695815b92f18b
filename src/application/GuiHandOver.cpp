/*
 * Queues a function on the GUI thread and blocks the caller on a shared HandOverState. Its stage,
 * changed only under its lock, settles the race: either the GUI thread moves Waiting to Running,
 * or the caller moves it to Withdrawn, so the two never disagree about whether the work runs.
 * Called on the GUI thread itself, it would block the very queue it waits for and end withdrawn.
 */
#include "application/GuiHandOver.h"

#include "application/PostedEventOrder.h"

#include "Control/GuiAnswers.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct HandOverState {
    enum Stage { Waiting, Running, Done, Withdrawn };
    std::mutex lock;
    std::condition_variable changed;
    Stage stage = Waiting;
    bool answersEnded = false;
};

} // namespace

bool GuiHandOver::runBlocking(std::function<void()> work, int timeoutMs, GuiAnswers* answers) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // Shared, because after a withdrawal the queued call can still arrive and must find the stage.
    auto state = std::make_shared<HandOverState>();
    // Destroyed after the lock below is given back: its wake takes that lock.
    const GuiAnswers::Watch quit(answers, [state] {
        std::lock_guard<std::mutex> guard(state->lock);
        state->answersEnded = true;
        state->changed.notify_all();
    });
    PostedEventOrder::post([&] {
        QMetaObject::invokeMethod(
            application,
            [state, work = std::move(work)] {
                PostedEventOrder::afterReceive();
                {
                    std::lock_guard<std::mutex> guard(state->lock);
                    if (state->stage == HandOverState::Withdrawn)
                        return;
                    state->stage = HandOverState::Running;
                    state->changed.notify_all();
                }
                // Runs without the lock, so the caller can wake and see Running.
                work();
                std::lock_guard<std::mutex> guard(state->lock);
                state->stage = HandOverState::Done;
                state->changed.notify_all();
            },
            Qt::QueuedConnection);
    });

    std::unique_lock<std::mutex> guard(state->lock);
    // Ends at the time-out, when the work begins, or when no more answers will come.
    state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [&] { return state->stage != HandOverState::Waiting || state->answersEnded; });
    if (state->stage == HandOverState::Waiting) {
        state->stage = HandOverState::Withdrawn;
        return false;
    }
    state->changed.wait(guard, [&] { return state->stage == HandOverState::Done; });
    return true;
}
