#include "streamwriter.h"

#include <algorithm>
#include <cmath>

StreamWriter::StreamWriter(int rate, Server &server)
    : m_rate(rate), m_server(server), m_core(rate), m_watch(rate)
{
}

void StreamWriter::play(std::shared_ptr<const Samples> sound, Clock::time_point due,
                        Clock::time_point now)
{
    m_schedule.ask(std::move(sound), due);
    if (!m_ready)
        return; // placed once the stream is ready
    if (m_corked && !m_heldCorked)
        setCorked(false, now); // placed once the stream's clock is known again
    else if (!m_corked)
        place(now);
}

void StreamWriter::stop(Clock::time_point now)
{
    rewrite(m_schedule.takeBack(firstChangeable(now)), now);
}

void StreamWriter::prepare(Clock::time_point now)
{
    m_prepare = true;
    if (m_ready && m_corked && !m_heldCorked)
        setCorked(false, now);
}

void StreamWriter::ready(Clock::time_point now)
{
    m_ready = true;
    // A sound asked for while the stream was still being set up.
    if ((m_schedule.waiting() || m_prepare) && m_corked)
        setCorked(false, now);
}

void StreamWriter::requested(size_t frames, Clock::time_point now)
{
    m_watch.asked(now);
    // A server that took more than was written (it ran on through an underrun, as after a
    // freeze) has moved past the write index: what is written there is never heard, so the
    // writing moves on to where it reads. Its request counts from the write index, so it
    // ends where it would have: written further, the stream would hold more than the writer
    // can take back.
    const int64_t skip
        = std::max<int64_t>(int64_t(std::ceil(m_watch.lastTaken())) - m_core.written(), 0);
    const size_t count = skip < int64_t(frames) ? frames - size_t(skip) : frames;
    m_core.advance(skip);
    m_mix.resize(count);
    m_schedule.render(m_core.written(), count, m_mix.data());
    m_server.write(m_mix.data(), count, skip);
    m_core.advance(int64_t(count));

    // Sounds wholly before what can still be changed are not rendered again.
    if (m_clock.known())
        m_schedule.forgetBefore(m_clock.firstChangeable(now));
    // Every 50 ms, and until the clock is known again at every request.
    if (!m_corked && (m_core.written() - m_reportedAt >= m_rate / 20 || !m_clock.known()))
        askReport();
    if (!m_corked && m_schedule.idle(m_clock, now, m_uncorkedFrame))
        setCorked(true, now);
}

void StreamWriter::reported(const std::optional<StreamClock::Report> &report, Clock::time_point now)
{
    m_reportPending = false;
    if (report) {
        // Asked for just before the uncork, or at a move: where the stream stood still, to
        // tell when it runs (PipeWire takes data for a moment after it confirms a cork, and
        // the old sink its last cycle at a move).
        if (m_baselineAsked) {
            m_baselineAsked = false;
            m_clock.restart(report->taken, m_startedAt);
        } else if (!m_corked) {
            m_watch.report(*report);
            m_clock.report(*report);
            place(now);
        }
    }
    // A start is known only from a report that moved: asked again until one has, as the
    // first sound after it is due a lead's time after the start, whatever the server asks.
    if (report && !m_corked && !m_clock.known())
        askReport();
}

void StreamWriter::corkDone()
{
    // Running again: its clock, soon.
    if (!m_corked)
        askReport();
}

void StreamWriter::moved(Clock::time_point now)
{
    // The old sink may have taken what is written and plays it: it is not moved again, or it
    // would be heard twice. The new sink's clock comes from its own reports, counted as after
    // an uncork from where the stream stands: the new sink may take nothing for tens of
    // milliseconds at first (PipeWire), which is no stall.
    m_schedule.keepPlaced();
    m_startedAt = now;
    m_clock.restart(-1, now);
    m_watch.newSink();
    m_core.lead().newSink(m_corked);
    if (!m_corked) {
        askReport();
        m_baselineAsked = true;
    }
}

void StreamWriter::suspended(bool suspended, Clock::time_point now)
{
    // Whatever it holds would play when the sink wakes, long after its time: it is taken back,
    // and the stream stays corked until the sink wakes, as what the sink had taken from it can
    // be given back only by an uncork on a sink that runs.
    if (suspended && !m_corked) {
        stall(now);
        setCorked(true, now);
        m_heldCorked = true;
    } else if (!suspended && m_heldCorked) {
        m_heldCorked = false;
        if (m_schedule.waiting() || m_prepare)
            setCorked(false, now);
    }
}

void StreamWriter::watch(Clock::time_point now)
{
    if (m_corked)
        return;
    // A server that answers nothing, or takes nothing, for a while has stalled.
    if (m_clock.known() && m_watch.stalled(now, m_clock.cycle()))
        stall(now);
    else if (!m_reportPending && m_watch.quiet(now))
        askReport(); // the server's own requests ask for reports while it takes
}

void StreamWriter::reset()
{
    m_ready = false;
    m_corked = true;
    m_core.reset(); // a new stream starts at its first frame
    m_watch.reset();
    m_heldCorked = false;
    m_baselineAsked = false;
    m_reportPending = false;
}

void StreamWriter::stall(Clock::time_point now)
{
    // What was placed from the last frame surely heard on is taken back and silenced, so that
    // nothing is heard late when the server plays again; the sounds still to come are placed
    // again by the clock, which starts anew once the server takes from the stream again.
    const auto heard = int64_t(std::floor(m_watch.lastHeard()));
    m_schedule.unplace(heard);
    overwrite(heard);
    m_clock.restart(m_watch.lastTaken(), now);
    m_watch.start(now);
}

void StreamWriter::askReport()
{
    m_reportedAt = m_core.written();
    m_reportPending = true;
    m_server.askReport();
}

int64_t StreamWriter::firstChangeable(Clock::time_point now) const
{
    // Without the clock nothing written can be reached.
    return m_clock.known() ? m_clock.firstChangeable(now) : m_core.written();
}

void StreamWriter::place(Clock::time_point now)
{
    rewrite(m_schedule.place(m_clock, now), now);
    updateLead(now);
}

void StreamWriter::updateLead(Clock::time_point now)
{
    if (!m_clock.known())
        return;
    const int64_t first = m_clock.firstChangeable(now);
    // In whole cycles the first frame that can change moves on by a cycle at each cycle's
    // start: a request is ahead of it whenever it comes only with a cycle more.
    double cycle = m_clock.reports() == StreamClock::Reports::WholeCycles
        ? (m_clock.cycle() > 0 ? m_clock.cycle() : 1024)
        : 0;
    if (m_clock.reports() == StreamClock::Reports::Steady && !m_clock.rewinds())
        cycle = m_watch.largestTake();
    m_core.lead().running(m_clock.timeOf(double(first) + cycle) - now);
}

void StreamWriter::rewrite(int64_t from, Clock::time_point now)
{
    overwrite(std::max(from, firstChangeable(now)));
}

void StreamWriter::overwrite(int64_t from)
{
    // What a stall takes back at most: more than the stream ever holds ahead.
    const int64_t written = m_core.written();
    from = std::max(from, written - m_rate);
    if (from >= written)
        return;
    // From there to the end of what was written, so the stream's write index stays put.
    const auto frames = size_t(written - from);
    m_mix.resize(frames);
    m_schedule.render(from, frames, m_mix.data());
    m_server.write(m_mix.data(), frames, -int64_t(frames));
}

void StreamWriter::takeBackUnheard(Clock::time_point now)
{
    // Whatever is written and not yet heard would play at the next uncork.
    m_schedule.clear();
    overwrite(m_clock.known() ? m_clock.firstChangeable(now)
                              : int64_t(std::floor(m_watch.lastHeard())));
}

void StreamWriter::setCorked(bool corked, Clock::time_point now)
{
    if (corked)
        takeBackUnheard(now);
    m_corked = corked;
    // The stream's clock stops while corked: every frame is mapped again from reports made
    // after it runs again.
    m_startedAt = now;
    m_clock.restart(double(m_core.written()), m_startedAt);
    if (corked) {
        m_core.lead().resting();
    } else {
        // Where it stands before it runs again: reports count from the first one that moved
        // from there.
        askReport();
        m_baselineAsked = true;
        m_prepare = false;
        m_uncorkedFrame = m_core.written();
        m_watch.start(now);
        m_server.startWatch();
    }
    m_server.cork(corked);
}
