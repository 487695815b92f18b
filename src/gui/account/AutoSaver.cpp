/*
 * Collects bursts of changes into single calls of the parent's save slot. Each change restarts a
 * one-stage delay, unless the series has already lasted too long, in which case it saves at once.
 * The pending flag marks an open series and makes surplus save requests harmless.
 */
#include "gui/account/AutoSaver.h"

#include "Control/DebugLog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimerEvent>

#include <memory>

AutoSaver::AutoSaver(QObject* parent, Clock clock) : QObject(parent), m_clock(std::move(clock)) {
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        // The captured shared pointer keeps the timer alive as long as the clock function.
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
}

AutoSaver::~AutoSaver() {
    if (m_pending)
        DebugLog("AutoSaver: still active when destroyed, changes not saved.");
}

void AutoSaver::setDelays(int saveDelayMs, int longestDelayMs) {
    m_saveDelayMs = saveDelayMs;
    m_longestDelayMs = longestDelayMs;
}

qint64 AutoSaver::now() const {
    return m_clock();
}

void AutoSaver::changeOccurred() {
    const qint64 at = now();
    if (!m_pending)
        m_firstUnsavedChange = at;
    m_pending = true;
    // With the default delays and a change every 2 s from 0, the one at 14000 moves the timer to
    // 17000 and the one at 16000 saves immediately.
    if (at - m_firstUnsavedChange > m_longestDelayMs) {
        saveIfNeccessary();
        return;
    }
    m_dueAt = at + m_saveDelayMs;
    m_delayTimer.start(m_saveDelayMs, this);
}

void AutoSaver::saveIfNeccessary() {
    if (!m_pending)
        return;
    m_delayTimer.stop();
    // Cleared before the call, so a change reported from within save() opens a new series.
    m_pending = false;
    if (!parent() || !QMetaObject::invokeMethod(parent(), "save", Qt::DirectConnection))
        DebugLog("AutoSaver: error invoking slot save() on parent");
}

void AutoSaver::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_delayTimer.timerId())
        saveIfNeccessary();
    else
        QObject::timerEvent(event);
}
