/*
 * Ends waits on the GUI thread at quit: one lock covers both setting the ended flag and the wake
 * list, so a watch is either listed in time for end() to wake it, or sees the flag and wakes
 * itself.
 */
#include "Control/GuiAnswers.h"

#include "Control/Event.h"

void GuiAnswers::end() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_ended.exchange(true, std::memory_order_acq_rel))
        return;
    for (const std::function<void()>& wake : m_wakes)
        wake();
}

GuiAnswers::Watch::Watch(GuiAnswers* answers, std::function<void()> wake) : m_answers(answers) {
    if (!m_answers)
        return;
    std::lock_guard<std::mutex> lock(m_answers->m_lock);
    if (m_answers->ended()) {
        wake();
        return;
    }
    // A list iterator stays valid while other watches come and go, so the destructor can erase
    // exactly this entry.
    m_entry = m_answers->m_wakes.insert(m_answers->m_wakes.end(), std::move(wake));
    m_listed = true;
}

GuiAnswers::Watch::Watch(GuiAnswers* answers, Event& event) : Watch(answers, [&event] { event.Notify(); }) {}

GuiAnswers::Watch::~Watch() {
    if (!m_listed)
        return;
    std::lock_guard<std::mutex> lock(m_answers->m_lock);
    m_answers->m_wakes.erase(m_entry);
}
