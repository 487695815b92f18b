#include "gui/widgets/ToolkitTimers.h"

#include <QTimer>

#include <map>
#include <memory>

namespace {

class QtTimers : public ToolkitTimers {
public:
    int start(int intervalMs, std::function<void()> fire) override {
        const int id = ++m_lastId;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(intervalMs);
        QObject::connect(timer.get(), &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer->start();
        m_timers[id] = std::move(timer);
        return id;
    }
    void stop(int id) override {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        // The timer may be stopping itself from its own timeout: delete it once that returns.
        it->second->stop();
        it->second.release()->deleteLater();
        m_timers.erase(it);
    }

private:
    int m_lastId = 0;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

ToolkitTimers* g_installed = nullptr;

} // namespace

ToolkitTimers& ToolkitTimers::current() {
    static QtTimers qtTimers;
    return g_installed ? *g_installed : qtTimers;
}

void ToolkitTimers::install(ToolkitTimers* timers) {
    g_installed = timers;
}
