#ifndef STALLWATCH_H
#define STALLWATCH_H

#include "streamclock.h"

#include <algorithm>
#include <chrono>

// Tells when a running stream has stalled: its server has taken nothing from it for a while
// (the server frozen, its sink suspended), by the taken positions of the server's reports and
// by its requests for frames. A while is longer where the server takes whole graph cycles or
// blocks at a time. It also keeps what the last reports said: what was taken and heard then,
// and the most taken between two.
class StallWatch
{
public:
    using Clock = StreamClock::Clock;

    // How often a running stream is looked at, and how long it may take nothing at the least.
    static constexpr auto Every = std::chrono::milliseconds(20);
    static constexpr auto LeastStallTime = std::chrono::milliseconds(60);

    explicit StallWatch(int rate) : m_rate(rate) { }

    // The stream (re)starts running: it is watched from then.
    void start(Clock::time_point at) { m_lastMoveAt = at; }
    // The stream is on another sink, whose blocks are its own.
    void newSink() { m_largestTake = 0; }
    // A new stream, from its first frame.
    void reset();
    void report(const StreamClock::Report &report);
    // The server asked for frames: it takes from the stream.
    void asked(Clock::time_point at) { m_lastAskAt = at; }

    // Neither taken nor asked for anything for longer than a stall takes; cycleFrames is the
    // server's graph cycle, if it has one.
    bool stalled(Clock::time_point now, double cycleFrames) const;
    // Neither taken nor asked for anything for a while: time to ask where the server is. While
    // it asks, its requests ask for the reports, each just after the server moved on: on
    // PipeWire's server, whose reports tell where the last cycle left the stream, only those
    // are read at a cycle's start, and the clock's line is as steady as they are.
    bool quiet(Clock::time_point now) const { return now - lastSignOfLife() > 2 * Every; }

    // Where the server read at the last report, or -1 before any.
    double lastTaken() const { return m_lastTaken; }
    // The frame heard at the last report that moved.
    double lastHeard() const { return m_lastHeard; }
    // The most the server took between two reports on this sink.
    double largestTake() const { return m_largestTake; }

private:
    Clock::time_point lastSignOfLife() const { return std::max(m_lastMoveAt, m_lastAskAt); }

    int m_rate;
    double m_lastTaken = -1;
    double m_largestTake = 0;
    double m_lastHeard = 0;
    Clock::time_point m_lastMoveAt;
    Clock::time_point m_lastAskAt;
};

#endif
