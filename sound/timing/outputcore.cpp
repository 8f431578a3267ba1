/*
 * Keeps the count of written frames, the clock and the sound schedule in step: reports move the
 * clock, and each hand-over places and renders sounds from that count on.
 */
#include "outputcore.h"

void OutputCore::start(Clock::time_point now, bool fromFirstFrame)
{
    if (fromFirstFrame)
        m_written = 0;
    m_startedFrom = m_written;
    m_clock.restart(-1, now);
}

void OutputCore::report(const StreamClock::Report &report)
{
    const bool known = m_clock.known();
    // Read before the report moves the clock, so that both times are of the same frame and their
    // difference is the clock's shift.
    const Clock::time_point was = known ? m_clock.timeOf(double(m_written)) : Clock::time_point();
    m_clock.report(report);
    if (known && m_clock.known()
        && m_clock.timeOf(double(m_written)) - was > TickSchedule::MostLate)
        m_schedule.cutAt(m_written);
}

void OutputCore::handOver(size_t frames, float *out, Clock::time_point now)
{
    // Placing and rendering both need the count as it was before this block, so it advances only
    // afterwards.
    m_schedule.place(m_clock, now, m_written);
    m_schedule.render(m_written, frames, out);
    m_written += int64_t(frames);
    // Sounds wholly handed over are not rendered again.
    m_schedule.forgetBefore(m_written);
}

void OutputCore::reset()
{
    m_schedule.clear();
    m_clock.restart(0, {});
    m_written = 0;
    m_startedFrom = 0;
}
