#ifndef OUTPUTCORE_H
#define OUTPUTCORE_H

#include "outputlead.h"
#include "streamclock.h"
#include "tickschedule.h"

#include <chrono>
#include <cstdint>
#include <memory>

// What every output shares, in one place: the sounds asked for and where they sit on the
// stream's frames (TickSchedule), the stream's clock from its server's reports (StreamClock),
// the frames written so far, and the lead the output tells (OutputLead). An output whose device
// takes only what it asks for (WASAPI, PipeWire's own stream) hands the frames over through it,
// placed by the clock as they go; PulseAudio's writer writes ahead and again through its parts.
// No sound library and no lock: each output holds its own. Frames are the stream's, from its
// first.
class OutputCore
{
public:
    using Clock = StreamClock::Clock;
    using Samples = TickSchedule::Samples;

    explicit OutputCore(int rate,
                        std::chrono::nanoseconds startAllowance = OutputLead::StartAllowance)
        : m_clock(rate), m_lead(startAllowance)
    {
    }

    StreamClock &clock() { return m_clock; }
    const StreamClock &clock() const { return m_clock; }
    TickSchedule &schedule() { return m_schedule; }
    const TickSchedule &schedule() const { return m_schedule; }
    OutputLead &lead() { return m_lead; }
    const OutputLead &lead() const { return m_lead; }

    // Frames written, or handed to the device.
    int64_t written() const { return m_written; }
    void advance(int64_t frames) { m_written += frames; }

    // The stream starts (again), from its first frame where its device was reset: its clock
    // counts from the first report after now.
    void start(Clock::time_point now, bool fromFirstFrame = false);
    // A report of the stream's device: the clock follows it. One that has the frames about to be
    // handed over heard more than TickSchedule::MostLate later than the clock had them shows
    // that the stream stood still (its sink suspended, its graph stopped): the sound it was in
    // the middle of is not played on.
    void report(const StreamClock::Report &report);
    // Places the sounds by the clock and hands the next frames to the device, which takes no
    // rewrites: nothing handed over is changed again.
    void handOver(size_t frames, float *out, Clock::time_point now);
    // Takes back every sound not yet handed over.
    void takeBack() { m_schedule.takeBack(m_written); }
    // Nothing waits, and the stream has played TickSchedule::IdleTime past its last sound and
    // its last start: it may stop.
    bool idle(Clock::time_point now) const { return m_schedule.idle(m_clock, now, m_startedFrom); }
    // A new stream, from its first frame.
    void reset();

private:
    StreamClock m_clock;
    TickSchedule m_schedule;
    OutputLead m_lead;
    int64_t m_written = 0;
    int64_t m_startedFrom = 0; // m_written at the last start
};

#endif
