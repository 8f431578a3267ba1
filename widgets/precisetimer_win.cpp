#include "precisetimer.h"

#include <algorithm>

// Windows has no timer file: Qt's precise timer (the multimedia timer, to the millisecond) is
// armed for each tick's due time in turn, so the schedule does not drift.
namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    m_fallback.setSingleShot(true);
    connect(&m_fallback, &QTimer::timeout, this, &PreciseTimer::step);
}

PreciseTimer::~PreciseTimer() = default;

void PreciseTimer::openTimerFile() { }

void PreciseTimer::closeTimerFile() { }

void PreciseTimer::fire() { }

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
        m_fallback.stop();
}

void PreciseTimer::restart()
{
    m_originNs = monotonicNs();
    m_ticks = 0;
    scheduleNext();
}

std::chrono::steady_clock::time_point PreciseTimer::nextDue() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(m_originNs + (m_ticks + 1) * qint64(m_interval) * 1000000));
}

void PreciseTimer::scheduleNext()
{
    const qint64 dueNs = m_originNs + (m_ticks + 1) * qint64(m_interval) * 1000000;
    // Rounded up: a tick may come a little late, never early.
    const qint64 waitMs = std::max<qint64>(0, (dueNs - monotonicNs() + 999999) / 1000000);
    m_fallback.start(int(waitMs));
}

void PreciseTimer::step()
{
    if (!m_enabled)
        return;
    ++m_ticks;
    const qint64 intervalNs = qint64(m_interval) * 1000000;
    const qint64 nowNs = monotonicNs();
    // Catching up would show the missed steps too briefly to be seen: start again from now.
    if (nowNs - (m_originNs + m_ticks * intervalNs) > intervalNs / 2)
        m_originNs = nowNs - m_ticks * intervalNs;
    // Scheduled before the handler runs, which may stop the timer or set it going again.
    scheduleNext();
    emit tick();
}
