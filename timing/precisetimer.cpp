#include "precisetimer.h"

#include <algorithm>

using namespace std::chrono;

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PreciseTimer::step);
}

void PreciseTimer::setInterval(int milliseconds)
{
    m_interval = std::max(0, milliseconds);
    if (m_enabled)
        restart();
}

void PreciseTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        restart();
    else
        m_timer.stop();
}

void PreciseTimer::startAfter(nanoseconds delay)
{
    m_timer.stop();
    m_enabled = true;
    restart(std::max(delay, nanoseconds(0)));
}

void PreciseTimer::restart(nanoseconds delay)
{
    m_origin = steady_clock::now() + delay;
    m_ticks = 0;
    scheduleNext();
}

steady_clock::time_point PreciseTimer::due(qint64 tick) const
{
    return m_origin + tick * milliseconds(m_interval);
}

steady_clock::time_point PreciseTimer::nextDue() const
{
    return due(m_ticks + 1);
}

void PreciseTimer::scheduleNext()
{
    // Qt's timers take whole milliseconds: rounded up, so that no tick comes before its time.
    m_timer.start(ceil<milliseconds>(std::max(nextDue() - steady_clock::now(), nanoseconds(0))));
}

void PreciseTimer::step()
{
    if (!m_enabled)
        return;
    ++m_ticks;
    const auto now = steady_clock::now();
    // Catching up would show the missed steps too briefly to be seen: start again from now.
    if (now - due(m_ticks) > milliseconds(m_interval) / 2)
        m_origin += now - due(m_ticks);
    // Scheduled before the handler runs, which may stop the timer or set it going again.
    scheduleNext();
    emit tick();
}
