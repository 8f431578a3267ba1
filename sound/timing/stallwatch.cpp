#include "stallwatch.h"

#include <algorithm>

void StallWatch::reset()
{
    m_lastTaken = -1;
    m_largestTake = 0;
    m_lastHeard = 0;
}

void StallWatch::report(const StreamClock::Report &report)
{
    // A sink that does not rewind may take a block at a time (a tunnel, 130 ms).
    if (m_lastTaken >= 0 && report.taken > m_lastTaken)
        m_largestTake = std::max(m_largestTake, report.taken - m_lastTaken);
    if (report.taken > m_lastTaken) {
        m_lastMoveAt = report.at;
        m_lastHeard = report.heard;
    }
    m_lastTaken = report.taken;
}

bool StallWatch::stalled(Clock::time_point now, double cycleFrames) const
{
    const double frames = std::max(2 * cycleFrames, 2 * m_largestTake);
    const auto stallTime
        = std::max<Clock::duration>(LeastStallTime,
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(frames / m_rate)));
    // A server that asks for frames has taken some, whatever its reports, which a busy machine
    // may read late.
    return now - lastSignOfLife() > stallTime;
}
