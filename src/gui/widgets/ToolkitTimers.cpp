#include "gui/widgets/ToolkitTimers.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

class QtTimers : public ToolkitTimers {
public:
    int start(int intervalMs, std::function<void()> fire) override {
        const int id = ++m_lastId;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(intervalMs);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id, fire = std::move(fire)] {
            m_firing.push_back(id);
            fire();
            m_firing.pop_back();
        });
        timer->start();
        m_timers[id] = std::move(timer);
        return id;
    }
    void stop(int id) override {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        it->second->stop();
        // A timer whose timeout is running (a modal run inside it may stop it) goes once that
        // returns; any other at once, so none waits for an event loop that may not run again.
        if (std::find(m_firing.begin(), m_firing.end(), id) != m_firing.end())
            it->second.release()->deleteLater();
        m_timers.erase(it);
    }

private:
    int m_lastId = 0;
    std::vector<int> m_firing; // the timers whose timeouts run now, outermost first
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

ToolkitTimers* g_installed = nullptr;

} // namespace

ToolkitTimers& ToolkitTimers::current() {
    // Never destroyed: a static that owns a timer stops it from its destructor, and one built
    // before the first call here is destroyed after this function's own statics. That happens
    // when the toolkit ends the program with exit() because the X server went away.
    static QtTimers* const qtTimers = new QtTimers;
    return g_installed ? *g_installed : *qtTimers;
}

void ToolkitTimers::install(ToolkitTimers* timers) {
    g_installed = timers;
}
