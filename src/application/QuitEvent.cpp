/*
 * Remembers the thread that constructs the event; notify() releases the poster's semaphore.
 */
#include "application/QuitEvent.h"

#include <QSemaphore>
#include <QThread>

QuitEvent::QuitEvent(QSemaphore* semaphore)
    : QEvent(kType), m_semaphore(semaphore), m_thread(QThread::currentThread()) {}

void QuitEvent::notify() {
    m_semaphore->release();
}
