#pragma once

#include <QEvent>

class QSemaphore;
class QThread;

// Asks the GUI thread to close every window before the posting thread ends the process. The
// semaphore lives on the poster's stack.
class QuitEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1002);

    explicit QuitEvent(QSemaphore* semaphore);

    // The thread that posted the event.
    QThread* thread() const { return m_thread; }
    void notify();

private:
    QSemaphore* m_semaphore;
    QThread* m_thread;
};
