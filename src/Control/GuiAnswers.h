#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>

class Event;

// Whether the GUI thread still answers what is posted to it. Once the program quits its event loop
// ends and nothing posted runs any more, so a worker waiting for the GUI thread's answer (a
// source's start or stop handshake, the frame clock's start confirmation, a command carried over)
// would wait out its whole time-out. The root keeps one of these and ends it at every quit; every
// such wait watches it and ends as soon as the answers have ended.
//
// Any thread. The end is final for the life of the root.
class GuiAnswers {
public:
    GuiAnswers() = default;
    GuiAnswers(const GuiAnswers&) = delete;
    GuiAnswers& operator=(const GuiAnswers&) = delete;

    // The GUI thread answers no more: wakes every watch now and every later one at once.
    void end();
    bool ended() const { return m_ended.load(std::memory_order_acquire); }

    // A wait's watch on the end, for as long as it lives. Its wake runs once: at the end, on the
    // ending thread, or at once when the end has come already. The wake runs under the answers'
    // lock, which the watch's destructor takes too: destroy a watch with none of the locks its wake
    // takes held. A null GuiAnswers (a tree without a root) never wakes.
    class Watch {
    public:
        Watch(GuiAnswers* answers, std::function<void()> wake);
        // Notifies the event at the end.
        Watch(GuiAnswers* answers, Event& event);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        GuiAnswers* m_answers;
        std::list<std::function<void()>>::iterator m_entry;
        bool m_listed = false;
    };

private:
    std::mutex m_lock;
    std::list<std::function<void()>> m_wakes;
    std::atomic<bool> m_ended{false};
};
