#ifndef PRECISETIMER_H
#define PRECISETIMER_H

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

// A periodic timer on the GUI thread, to the microsecond (a Linux timer file; Qt's own timers
// round to milliseconds, which a tick sound 50 ms apart would let be heard). Ticks are kept on
// a fixed schedule from the moment it is enabled, so small delays do not add up: 44 ticks of
// 50 ms take 2.2 s on a busy machine too. A tick more than half an interval late (a stall) is
// not followed by the ones missed: the schedule restarts from it, so every tick is still an
// interval apart from the next. The timer file is held only while the timer runs; where none
// can be made (no descriptor left) a Qt timer stands in, to the millisecond.
class PreciseTimer : public QObject
{
    Q_OBJECT

public:
    explicit PreciseTimer(QObject *parent = nullptr);
    ~PreciseTimer() override;

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // When the next tick is due, on the monotonic clock (steady_clock): the schedule's origin
    // plus a whole number of intervals; a restart after a stall gives a new origin.
    std::chrono::steady_clock::time_point nextDue() const;

signals:
    void tick();

private:
    void restart();
    void scheduleNext();
    void fire();
    // One tick of either timer: the schedule moves on, then the tick is emitted.
    void step();
    void openTimerFile();
    void closeTimerFile();

    int m_fd = -1;
    QTimer m_fallback;
    std::unique_ptr<QSocketNotifier> m_notifier;
    qint64 m_originNs = 0; // when tick 0 was due, on the monotonic clock
    qint64 m_ticks = 0;
    int m_interval = 0;
    bool m_enabled = false;
};

#endif
