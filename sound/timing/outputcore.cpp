#include "outputcore.h"

void OutputCore::start(Clock::time_point now, bool fromFirstFrame)
{
    if (fromFirstFrame)
        m_written = 0;
    m_startedFrom = m_written;
    m_clock.restart(-1, now);
}

void OutputCore::handOver(size_t frames, float *out, Clock::time_point now)
{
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
