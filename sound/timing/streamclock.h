#ifndef STREAMCLOCK_H
#define STREAMCLOCK_H

#include <chrono>
#include <deque>

// The clock of one playback stream, told from the sound server's timing reports: which frame is
// heard at a moment, and which is the first frame the server has not taken yet, so that it can
// still be written or changed. It knows no sound library; an output feeds it:
//
//   restart(standing, at)  when the stream (re)starts: after an uncork, a move to another sink,
//                          a new connection. standing is where the server's read position
//                          stood before; reports count once it has moved on from there.
//   report({taken, heard, at})  for each timing report: the frames the server has taken from
//                          the stream so far, and the frame heard at `at` (steady_clock).
//
// PulseAudio: taken is the read index, heard the read index less the sink's latency, at the
// report's timestamp; PipeWire's PulseAudio server the same, in whole graph cycles
// (Reports::WholeCycles). WASAPI: heard from IAudioClock::GetPosition (position * rate /
// frequency) with its QPC time, taken the frames written, as a shared-mode buffer cannot be
// rewritten (Reports::Steady, rewinds false). PipeWire's own stream: each cycle's time report,
// taken the frames handed over and not queued, heard less the graph's delay (Reports::Exact:
// the last report is the line, so a move or a new cycle is followed at once).
class StreamClock
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Reports {
        Steady, // each report is where the stream is at its moment, read a little off it
        WholeCycles, // positions step by a whole graph cycle, read at the cycle's start
        Exact, // each report is exact, from the graph's own clock (PipeWire's own stream)
    };

    struct Report
    {
        double taken = 0; // frames the server has taken from the stream
        double heard = 0; // the frame heard at `at`
        Clock::time_point at;
    };

    explicit StreamClock(int rate, Reports reports = Reports::Steady);

    int rate() const { return m_rate; }
    void setReports(Reports reports);
    Reports reports() const { return m_reports; }
    // A server that gives back frames it took but has not played yet (PulseAudio's rewinding
    // sinks): those can still be changed.
    void setRewinds(bool rewinds) { m_rewinds = rewinds; }
    bool rewinds() const { return m_rewinds; }

    void restart(double standing, Clock::time_point at);
    void report(const Report &report);

    // False until the stream has moved since its start.
    bool known() const { return m_moving && !m_offsets.empty(); }
    // The frame heard at a moment, on the line the reports since the start give.
    double frameAt(Clock::time_point at) const;
    // When a frame is heard.
    Clock::time_point timeOf(double frame) const;
    // The first frame that can still be changed at now.
    long long firstChangeable(Clock::time_point now) const;
    // The server's graph cycle in frames, once seen (WholeCycles).
    double cycle() const { return m_cycle; }

private:
    double offset() const;

    int m_rate;
    Reports m_reports;
    bool m_rewinds = false;
    double m_standing = 0;
    Clock::time_point m_startedAt;
    bool m_moving = false;
    double m_lastTaken = -1;
    double m_latency = 0;
    double m_cycle = 0;
    std::deque<std::pair<double, double>> m_offsets; // (report time, heard - rate * time)
};

#endif
