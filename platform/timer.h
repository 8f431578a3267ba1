#ifndef TIMER_H
#define TIMER_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A periodic timer on the GUI thread. Ticks are kept on a fixed schedule from the moment it is
// enabled, so small delays do not add up: 44 ticks of 50 ms take 2.2 s on a busy machine too.
// A tick more than half an interval late (a stall) is not followed by the ones missed: the
// schedule restarts from it, so every tick is still an interval apart from the next.
class Timer : public QObject
{
    Q_OBJECT

public:
    explicit Timer(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void tick();

private:
    void scheduleNext();
    void fire();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_ticks = 0;
    qint64 m_originNs = 0; // when tick 0 was due, on m_clock
    int m_interval = 0;
    bool m_enabled = false;
};

#endif
