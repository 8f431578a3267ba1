#include "streamclock.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// What the server may already have taken beyond what it reports: a rewinding server needs a
// moment to rewind; a cycle being prepared takes its frames a little before it starts.
constexpr double SteadyMarginSeconds = 0.005;
constexpr double CycleMarginSeconds = 0.004;
constexpr double DefaultCycleFrames = 1024;
// Until the cycle is seen, a report this far above the line may still be on it.
constexpr double LongestCycleFrames = 8192;
// A report this far off the line so far shows that the clock jumped.
constexpr double JumpSeconds = 0.005;
// Steady reports scatter by the moment each was read: the median of the last few is the line.
constexpr size_t SteadyReports = 5;
// Whole cycles: the reports of the last second, the line under them.
constexpr double CycleReportSeconds = 1.0;
// Steps of the taken position smaller than this are not a cycle.
constexpr long long SmallestCycleFrames = 256;

double seconds(StreamClock::Clock::time_point at)
{
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

} // namespace

StreamClock::StreamClock(int rate, Reports reports) : m_rate(rate), m_reports(reports) { }

void StreamClock::setReports(Reports reports)
{
    m_reports = reports;
    m_offsets.clear();
}

void StreamClock::restart(double standing, Clock::time_point at)
{
    m_standing = standing;
    m_startedAt = at;
    m_moving = false;
    m_lastTaken = -1;
    m_offsets.clear();
}

void StreamClock::report(const Report &report)
{
    if (report.at < m_startedAt)
        return; // from before the start
    const double lastTaken = std::exchange(m_lastTaken, report.taken);
    if (report.taken > m_standing)
        m_moving = true;
    if (!m_moving)
        return; // a stream that has not started yet reports a standing clock
    m_latency = report.taken - report.heard;
    const double t = seconds(report.at);
    const double offset = report.heard - m_rate * t;
    if (m_reports == Reports::Exact) {
        m_offsets.assign(1, {t, offset});
        return;
    }
    // Far off the line so far, the clock jumped (the server was frozen, say): only the new
    // reports count, and the cycle is learnt again. Whole cycles lie up to a cycle above the
    // line: the line is above the highest less a cycle and below the lowest.
    bool jumped = false;
    if (!m_offsets.empty()) {
        const double jump = m_rate * JumpSeconds;
        const double cycle
            = m_reports == Reports::WholeCycles ? (m_cycle > 0 ? m_cycle : LongestCycleFrames) : 0;
        double lowest = m_offsets.front().second, highest = lowest;
        for (const auto &earlier : m_offsets) {
            lowest = std::min(lowest, earlier.second);
            highest = std::max(highest, earlier.second);
        }
        if (m_reports == Reports::Steady)
            lowest = highest = this->offset();
        jumped = offset < highest - cycle - jump || offset > lowest + cycle + jump;
    }
    if (jumped) {
        m_offsets.clear();
        m_cycle = 0;
    } else if (m_reports == Reports::WholeCycles && lastTaken >= 0) {
        // Reports farther apart than a cycle step by several: the cycle is what they share.
        const auto step = (long long)std::llround(report.taken - lastTaken);
        const long long shared = std::gcd((long long)m_cycle, step);
        if (step >= SmallestCycleFrames && shared >= SmallestCycleFrames)
            m_cycle = double(shared);
    }
    m_offsets.emplace_back(t, offset);
    if (m_reports == Reports::WholeCycles) {
        while (m_offsets.front().first < t - CycleReportSeconds)
            m_offsets.pop_front();
    } else if (m_offsets.size() > SteadyReports) {
        m_offsets.pop_front();
    }
}

double StreamClock::offset() const
{
    if (m_reports == Reports::WholeCycles) {
        // Each report gives the position at its cycle's start: the line under all of them is
        // the one the sink follows; reports just after a cycle began, less one cycle, reach it
        // soonest.
        double lowest = m_offsets.front().second, highest = lowest;
        for (const auto &report : m_offsets) {
            lowest = std::min(lowest, report.second);
            highest = std::max(highest, report.second);
        }
        return m_cycle > 0 ? std::min(lowest, highest - m_cycle) : lowest;
    }
    std::vector<double> offsets;
    for (const auto &report : m_offsets)
        offsets.push_back(report.second);
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    return offsets[offsets.size() / 2];
}

double StreamClock::frameAt(Clock::time_point at) const
{
    if (!known())
        return 0;
    return m_rate * seconds(at) + offset();
}

StreamClock::Clock::time_point StreamClock::timeOf(double frame) const
{
    if (!known())
        return {};
    const std::chrono::duration<double> t((frame - offset()) / m_rate);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(t));
}

long long StreamClock::firstChangeable(Clock::time_point now) const
{
    if (!known())
        return 0;
    const double heard = frameAt(now);
    if (m_reports != Reports::WholeCycles) {
        // What the server took can be changed only where it rewinds; an exact clock needs no
        // room for a report's scatter.
        const double taken = m_rewinds ? 0 : std::max(0.0, m_latency);
        const double margin = m_reports == Reports::Exact ? 0 : m_rate * SteadyMarginSeconds;
        return (long long)std::ceil(heard + taken + margin);
    }
    const double margin = m_rate * CycleMarginSeconds;
    if (m_cycle <= 0 || m_lastTaken < 0)
        return (long long)std::ceil(heard + DefaultCycleFrames + margin);
    // A cycle takes the frames up to the next multiple of the cycle past the taken position,
    // and is heard through it: the next cycle starts as that frame is heard, and must have the
    // frames from there on before then.
    double next = m_lastTaken + m_cycle * std::ceil((heard - m_lastTaken) / m_cycle);
    if (next <= heard)
        next += m_cycle;
    if (next - heard < margin)
        next += m_cycle;
    return (long long)std::ceil(next);
}
