#ifndef PRECISETIMER_H
#define PRECISETIMER_H

#include <QObject>
#include <QTimer>

#include <chrono>

// A periodic timer on the GUI thread whose ticks keep to a fixed schedule from the moment it is
// enabled, so small delays do not add up: 44 ticks of 50 ms take 2.2 s on a busy machine too.
// Each tick re-arms a Qt timer to the next due time, which it meets within about 2 ms (Qt's
// timers count whole milliseconds): the sound is placed by the due time, not by the tick, and
// a picture a millisecond late is well within a screen's frame. A tick more than half an
// interval late (a stall) is not followed by the ones missed: the schedule restarts from it,
// so every tick is still an interval apart from the next.
class PreciseTimer : public QObject
{
    Q_OBJECT

public:
    explicit PreciseTimer(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Enables it with the schedule's origin delay from now: the first tick an interval later.
    void startAfter(std::chrono::nanoseconds delay);

    // When the next tick is due, on the monotonic clock (steady_clock): the schedule's origin
    // plus a whole number of intervals; a restart after a stall gives a new origin.
    std::chrono::steady_clock::time_point nextDue() const;

signals:
    void tick();

private:
    // When the given tick is due: the origin and that many intervals.
    std::chrono::steady_clock::time_point due(qint64 tick) const;
    void restart(std::chrono::nanoseconds delay = {});
    void scheduleNext();
    void step();

    QTimer m_timer;
    std::chrono::steady_clock::time_point m_origin; // when tick 0 was due
    qint64 m_ticks = 0;
    int m_interval = 0;
    bool m_enabled = false;
};

#endif
