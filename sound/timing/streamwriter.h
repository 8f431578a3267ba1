#ifndef STREAMWRITER_H
#define STREAMWRITER_H

#include "outputcore.h"
#include "stallwatch.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The writer of a playback stream that the server lets be written ahead and written again
// until it plays it (PulseAudio's): on each of the server's events and the program's requests,
// what to write, write again, cork and ask, by the stream's clock and the schedule of sounds.
// It writes the schedule as the server asks, and again from the first frame that changed
// whenever a sound is asked for, taken back or moved; between sounds the stream is corked. A
// stall (the server frozen, the sink suspended) takes back what was written and not heard. It
// knows no sound library: the output passes on what the server says, and carries out through
// Server what the writer asks. Frames are the stream's, counted from its first.
class StreamWriter
{
public:
    using Clock = StreamClock::Clock;
    using Samples = TickSchedule::Samples;

    // What the writer asks of the server.
    class Server
    {
    public:
        virtual ~Server() = default;
        // Writes count frames at the stream's write index moved by seek frames (back into what
        // was written, where negative); the write index is then past them.
        virtual void write(const float *frames, size_t count, int64_t seek) = 0;
        // Answered by corkDone().
        virtual void cork(bool corked) = 0;
        // Answered by reported().
        virtual void askReport() = 0;
        // From now on watch() every StallWatch::Every, as long as the stream runs.
        virtual void startWatch() = 0;
    };

    StreamWriter(int rate, Server &server);
    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    // What the server says of itself and of its sink.
    void setReports(StreamClock::Reports reports) { m_core.clock().setReports(reports); }
    void setRewinds(bool rewinds) { m_core.clock().setRewinds(rewinds); }

    // The program's requests, as SoundService::Output's.
    void play(std::shared_ptr<const Samples> sound, Clock::time_point due, Clock::time_point now);
    void stop(Clock::time_point now);
    void prepare(Clock::time_point now);

    // The server's events. The stream is connected, corked.
    void ready(Clock::time_point now);
    // The server asks for frames at the write index.
    void requested(size_t frames, Clock::time_point now);
    // A timing report asked for, if the server could give one: heard at `at` from the read
    // position less the sink's latency.
    void reported(const std::optional<StreamClock::Report> &report, Clock::time_point now);
    void corkDone();
    void moved(Clock::time_point now);
    void suspended(bool suspended, Clock::time_point now);
    void watch(Clock::time_point now);
    // A new stream, from its first frame, to be connected.
    void reset();

    bool running() const { return !m_corked; }
    // The lead this stream tells, by the rule of every output.
    OutputLead &lead() { return m_core.lead(); }
    const OutputLead &lead() const { return m_core.lead(); }

private:
    int64_t firstChangeable(Clock::time_point now) const;
    void place(Clock::time_point now);
    void rewrite(int64_t from, Clock::time_point now);
    void overwrite(int64_t from);
    void takeBackUnheard(Clock::time_point now);
    void stall(Clock::time_point now);
    void askReport();
    void setCorked(bool corked, Clock::time_point now);
    void updateLead(Clock::time_point now);

    int m_rate;
    Server &m_server;
    // Its written frames are the server's write index.
    OutputCore m_core;
    StreamClock &m_clock = m_core.clock();
    TickSchedule &m_schedule = m_core.schedule();
    StallWatch m_watch;
    std::vector<float> m_mix;

    int64_t m_reportedAt = 0; // the write index when a timing report was last asked for
    bool m_reportPending = false;
    bool m_ready = false;
    bool m_corked = true;
    Clock::time_point m_startedAt; // when the uncork was asked for, or the stream moved
    int64_t m_uncorkedFrame = 0; // the write index then: it runs at least a while from there
    bool m_prepare = false; // to be uncorked once the stream is ready
    bool m_heldCorked = false; // until the sink it was suspended on wakes
    bool m_baselineAsked = false;
};

#endif
