#include "precisetimer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    connect(&m_fallback, &QTimer::timeout, this, &PreciseTimer::step);
}

PreciseTimer::~PreciseTimer()
{
    m_notifier.reset();
    if (m_fd >= 0)
        close(m_fd);
}

void PreciseTimer::openTimerFile()
{
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        static bool said = false;
        if (!std::exchange(said, true))
            std::fprintf(stderr,
                         "tamakazu: cannot create a timer file (%s): the sweep runs on a "
                         "coarser timer\n",
                         std::strerror(errno));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PreciseTimer::fire);
}

void PreciseTimer::closeTimerFile()
{
    if (m_fd < 0)
        return;
    // Also called from a handler of its own tick: a notifier may be deleted in its signal.
    m_notifier.reset();
    close(m_fd);
    m_fd = -1;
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
    if (enabled) {
        openTimerFile();
        restart();
    } else {
        m_fallback.stop();
        closeTimerFile();
    }
}

void PreciseTimer::restart()
{
    m_originNs = monotonicNs();
    m_ticks = 0;
    if (m_fd < 0)
        m_fallback.start(m_interval);
    scheduleNext();
}

std::chrono::steady_clock::time_point PreciseTimer::nextDue() const
{
    // steady_clock is CLOCK_MONOTONIC on Linux.
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(m_originNs + (m_ticks + 1) * qint64(m_interval) * 1000000));
}

void PreciseTimer::scheduleNext()
{
    if (m_fd < 0)
        return;
    // An absolute time, so the wait is never cut short or stretched by the time taken here.
    const qint64 dueNs = m_originNs + (m_ticks + 1) * qint64(m_interval) * 1000000;
    itimerspec due{};
    due.it_value.tv_sec = time_t(dueNs / 1000000000);
    due.it_value.tv_nsec = long(dueNs % 1000000000);
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0)
        due.it_value.tv_nsec = 1; // zero would disarm it
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &due, nullptr);
}

void PreciseTimer::fire()
{
    quint64 expirations = 0;
    if (read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
        return;
    step();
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
