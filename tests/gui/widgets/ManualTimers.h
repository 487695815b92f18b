#pragma once

#include "gui/widgets/ToolkitTimers.h"

#include <map>

// Toolkit timers on a clock the test moves: advanceTo fires every timer due up to the given time
// in time order. Installed for its lifetime.
class ManualTimers : public ToolkitTimers {
public:
    ManualTimers() { ToolkitTimers::install(this); }
    ~ManualTimers() override { ToolkitTimers::install(nullptr); }

    int start(int intervalMs, std::function<void()> fire) override {
        const int id = ++m_lastId;
        m_timers[id] = {m_now + intervalMs, intervalMs, std::move(fire)};
        return id;
    }
    void stop(int id) override { m_timers.erase(id); }

    long long now() const { return m_now; }
    bool running(int id) const { return m_timers.count(id) != 0; }
    int runningCount() const { return int(m_timers.size()); }

    void advanceTo(long long time) {
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= time && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end())
                break;
            m_now = next->second.due;
            next->second.due += next->second.interval;
            const std::function<void()> fire = next->second.fire; // the timer may stop itself
            fire();
        }
        m_now = time;
    }
    void advanceBy(long long ms) { advanceTo(m_now + ms); }

private:
    struct Timer {
        long long due;
        int interval;
        std::function<void()> fire;
    };
    long long m_now = 0;
    int m_lastId = 0;
    std::map<int, Timer> m_timers;
};
