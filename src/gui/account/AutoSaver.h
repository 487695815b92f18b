#pragma once

#include <QBasicTimer>
#include <QObject>

#include <functional>

// Defers its parent's save() slot until changes have settled: a save follows the last of a
// series of changes by the save delay (3 s), and comes no later than the first change after the
// longest delay (15 s) of continuous changes. The clock and both delays can be replaced (tests).
//
// The thread that owns the parent only: the timer events arrive there and the save runs there.
class AutoSaver : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, any fixed origin

    explicit AutoSaver(QObject* parent, Clock clock = {});
    ~AutoSaver() override;

    void setDelays(int saveDelayMs, int longestDelayMs);
    // When a save is pending, runs it now.
    void saveIfNeccessary();
    bool isPending() const { return m_pending; }
    // The clock value at which the pending save is due.
    qint64 dueAt() const { return m_dueAt; }
    // What the delay timer runs when it expires; tests call it when their clock reaches dueAt().
    void delayExpired() { saveIfNeccessary(); }

public slots:
    void changeOccurred();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    qint64 now() const;

    Clock m_clock;
    QBasicTimer m_delayTimer;
    bool m_pending = false;
    qint64 m_firstUnsavedChange = 0;
    qint64 m_dueAt = 0;
    int m_saveDelayMs = 3000;
    int m_longestDelayMs = 15000;
};
