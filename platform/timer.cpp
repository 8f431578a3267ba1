#include "timer.h"

#include <algorithm>

Timer::Timer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setInterval(int milliseconds)
{
    m_interval = std::max(0, milliseconds);
    if (m_enabled) {
        m_clock.start();
        m_ticks = 0;
        m_originNs = 0;
        scheduleNext();
    }
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        m_clock.start();
        m_ticks = 0;
        m_originNs = 0;
        scheduleNext();
    } else {
        m_timer.stop();
    }
}

void Timer::scheduleNext()
{
    const qint64 dueNs = m_originNs + (m_ticks + 1) * qint64(m_interval) * 1000000;
    const qint64 waitNs = dueNs - m_clock.nsecsElapsed();
    // Round up, so a tick never comes early; a late one is followed by the next on schedule.
    m_timer.start(static_cast<int>(std::max<qint64>(0, (waitNs + 999999) / 1000000)));
}

void Timer::fire()
{
    ++m_ticks;
    const qint64 intervalNs = qint64(m_interval) * 1000000;
    const qint64 nowNs = m_clock.nsecsElapsed();
    // Catching up would show the missed steps too briefly to be seen: start again from now.
    if (nowNs - (m_originNs + m_ticks * intervalNs) > intervalNs / 2)
        m_originNs = nowNs - m_ticks * intervalNs;
    emit tick();
    if (m_enabled && !m_timer.isActive())
        scheduleNext();
}
