#pragma once

#include <QEvent>

#include <string>

class QSemaphore;

// Asks the GUI thread to show an assertion box for a thread that waits on its semaphore. Neither
// the semaphore nor the answer flag belongs to the event: both live on the waiting thread's stack.
class AssertionEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1001);

    AssertionEvent(QSemaphore* semaphore, bool* aborted, const std::string& title, const std::string& message,
                   bool stop);

    std::string title() const { return m_title; }
    std::string message() const { return m_message; }
    // Only Abort is offered.
    bool stop() const { return m_stop; }
    void setAborted(bool aborted) { *m_aborted = aborted; }
    // Releases the waiting thread.
    void notify();

private:
    QSemaphore* m_semaphore;
    bool* m_aborted;
    std::string m_title;
    std::string m_message;
    bool m_stop;
};
