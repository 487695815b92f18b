/*
 * Carries an assertion's text to the GUI thread; setAborted() must come before notify(), because
 * the released thread may leave the stack frame that holds both pointers' targets.
 */
#include "application/AssertionEvent.h"

#include <QSemaphore>

AssertionEvent::AssertionEvent(QSemaphore* semaphore, bool* aborted, const std::string& title,
                               const std::string& message, bool stop)
    : QEvent(kType), m_semaphore(semaphore), m_aborted(aborted), m_title(title), m_message(message),
      m_stop(stop) {}

void AssertionEvent::notify() {
    m_semaphore->release();
}
