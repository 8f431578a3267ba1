#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Clock = PulseOutput::Clock;

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};
// Written this far ahead of what the server took, so that a busy machine does not underrun;
// the sounds are asked for as far ahead as the sink needs, and written as the server asks.
constexpr pa_usec_t TargetLatencyUs = 100000;
constexpr pa_usec_t RequestUs = 20000;
// How often a running stream asks the server where it is.
constexpr uint64_t ReportFrames = SoundFile::Rate / 20;
// How often a running stream checks that the server still takes from it, and how long it may
// take nothing before it counts as stalled (a frozen server, a suspended sink): longer where
// the server takes whole cycles or blocks at a time.
constexpr auto WatchEvery = std::chrono::milliseconds(20);
constexpr auto LeastStallTime = std::chrono::milliseconds(60);
// What a stall takes back at most: more than the stream ever holds ahead.
constexpr int64_t MostTakenBack = SoundFile::Rate;

class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

void forget(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

PulseOutput::PulseOutput() : m_clock(SoundFile::Rate)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    m_failed = true;
    if (!m_loop)
        m_lead.silent(); // for good
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        closeConnection();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseOutput::open()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    closeConnection();
    m_failed = false;
    m_lead.newSink(true);

    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "タマカズ");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tamakazu");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tamakazu");
    m_context
        = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "タマカズ", props);
    pa_proplist_free(props);
    if (!m_context) {
        setFailed();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        setFailed();
}

bool PulseOutput::failed() const
{
    return m_loop && m_failed; // without a loop, nothing to retry with
}

std::optional<std::chrono::nanoseconds> PulseOutput::lead() const
{
    return m_lead.get();
}

void PulseOutput::setReadyCallback(std::function<void()> ready)
{
    m_lead.setReadyCallback(std::move(ready));
}

void PulseOutput::prepare()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_prepare = true;
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY && m_corked && !m_heldCorked)
        setCorked(false);
}

void PulseOutput::setFailed()
{
    m_failed = true;
    m_lead.silent();
}

void PulseOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    if (!m_loop)
        return;
    // The stream may be written only under the main loop's lock; taken once a request.
    LoopLock lock(m_loop);
    m_schedule.ask(std::move(sound), due);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return; // placed once the stream is ready
    if (m_corked && !m_heldCorked)
        setCorked(false); // placed once the stream's clock is known again
    else if (!m_corked)
        place();
}

void PulseOutput::stop()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    rewrite(m_schedule.takeBack(firstChangeable()));
}

void PulseOutput::contextState(pa_context *context, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        forget(pa_context_get_server_info(context, &PulseOutput::serverInfo, self));
        out->createStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        out->setFailed();
        break;
    default:
        break;
    }
}

void PulseOutput::serverInfo(pa_context *, const pa_server_info *info, void *self)
{
    // PipeWire's PulseAudio server reports the stream's position only in whole graph cycles.
    if (info && info->server_name && std::strstr(info->server_name, "PipeWire"))
        static_cast<PulseOutput *>(self)->m_clock.setReports(StreamClock::Reports::WholeCycles);
}

void PulseOutput::sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    // A sink whose latency follows its streams' (ALSA's timer-driven ones, the null sink)
    // rewinds what it took but has not played; one of a fixed latency (a network tunnel,
    // Bluetooth, a pipe) plays all it took.
    if (eol == 0 && info)
        static_cast<PulseOutput *>(self)->m_clock.setRewinds(info->flags & PA_SINK_DYNAMIC_LATENCY);
}

void PulseOutput::createStream()
{
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    m_stream = pa_stream_new_with_proplist(m_context, "tick", &Spec, nullptr, props);
    pa_proplist_free(props);
    if (!m_stream) {
        setFailed();
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::streamWrite, this);
    pa_stream_set_moved_callback(m_stream, &PulseOutput::streamMoved, this);
    pa_stream_set_suspended_callback(m_stream, &PulseOutput::streamSuspended, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(TargetLatencyUs, &Spec));
    // No pre-buffer: the stream's clock runs from the uncork and on through an underrun, so a
    // frame is always heard at the time it was placed for.
    attr.prebuf = 0;
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(RequestUs, &Spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    m_corked = true;
    // Early requests: the sink holds only a request's worth, the rest stays in the stream's
    // buffer where it can be rewritten. Timing reports are asked for while the stream runs,
    // not by libpulse's own timer, which keeps waking the program up at rest.
    const auto flags
        = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_EARLY_REQUESTS);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        setFailed();
}

void PulseOutput::askSink()
{
    forget(pa_context_get_sink_info_by_index(m_context, pa_stream_get_device_index(m_stream),
                                             &PulseOutput::sinkInfo, this));
}

void PulseOutput::streamState(pa_stream *stream, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        out->askSink();
        // A sound asked for while the stream was still being set up.
        if ((out->m_schedule.waiting() || out->m_prepare) && out->m_corked)
            out->setCorked(false);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        out->setFailed();
        break;
    default:
        break;
    }
}

void PulseOutput::streamWrite(pa_stream *, size_t bytes, void *self)
{
    static_cast<PulseOutput *>(self)->fill(bytes);
}

void PulseOutput::streamMoved(pa_stream *, void *self)
{
    // The old sink may have taken what is written and plays it: it is not moved again, or it
    // would be heard twice. The new sink's clock comes from its own reports, counted as after
    // an uncork from where the stream stands: the new sink may take nothing for tens of
    // milliseconds at first (PipeWire), which is no stall.
    auto *out = static_cast<PulseOutput *>(self);
    out->m_schedule.keepPlaced();
    out->m_startedAt = Clock::now();
    out->m_clock.restart(-1, out->m_startedAt);
    out->m_largestTake = 0;
    out->m_lead.newSink(out->m_corked);
    out->askSink();
    if (!out->m_corked) {
        out->askReport();
        out->m_baselineAsked = true;
    }
}

void PulseOutput::streamCorked(pa_stream *, int success, void *self)
{
    // Running again: its clock, soon.
    auto *out = static_cast<PulseOutput *>(self);
    if (success && !out->m_corked)
        out->askReport();
}

void PulseOutput::streamReported(pa_stream *, int success, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    out->m_reportPending = false;
    if (success)
        out->takeReport();
}

void PulseOutput::streamSuspended(pa_stream *stream, void *self)
{
    // Whatever it holds would play when the sink wakes, long after its time: it is taken back,
    // and the stream stays corked until the sink wakes, as what the sink had taken from it can
    // be given back only by an uncork on a sink that runs.
    auto *out = static_cast<PulseOutput *>(self);
    if (pa_stream_is_suspended(stream) == 1 && !out->m_corked) {
        out->stall();
        out->setCorked(true);
        out->m_heldCorked = true;
    } else if (pa_stream_is_suspended(stream) == 0 && out->m_heldCorked) {
        out->m_heldCorked = false;
        if (out->m_schedule.waiting() || out->m_prepare)
            out->setCorked(false);
    }
}

void PulseOutput::watch(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    if (out->m_corked || !out->m_stream)
        return;
    // A server that answers nothing, or takes nothing, for a while has stalled.
    if (out->m_clock.known() && Clock::now() - out->m_lastMoveAt > out->stallTime())
        out->stall();
    else if (!out->m_reportPending && Clock::now() - out->m_lastMoveAt > 2 * WatchEvery)
        out->askReport(); // the server's own requests ask for reports while it takes
    out->watchFromNow();
}

void PulseOutput::watchFromNow()
{
    if (m_watch)
        pa_context_rttime_restart(m_context, m_watch,
                                  pa_rtclock_now()
                                      + pa_usec_t(std::chrono::microseconds(WatchEvery).count()));
    else
        m_watch = pa_context_rttime_new(
            m_context, pa_rtclock_now() + pa_usec_t(std::chrono::microseconds(WatchEvery).count()),
            &PulseOutput::watch, this);
}

PulseOutput::Clock::duration PulseOutput::stallTime() const
{
    const double frames = std::max(2 * m_clock.cycle(), 2 * m_largestTake);
    return std::max<Clock::duration>(LeastStallTime,
                                     std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(frames / Spec.rate)));
}

void PulseOutput::stall()
{
    // What was placed from the last frame surely heard on is taken back and silenced, so that
    // nothing is heard late when the server plays again; the sounds still to come are placed
    // again by the clock, which starts anew once the server takes from the stream again.
    const auto heard = int64_t(std::floor(m_lastHeard));
    m_schedule.unplace(heard);
    overwrite(heard);
    m_clock.restart(m_lastTaken, Clock::now());
    m_lastMoveAt = Clock::now();
}

void PulseOutput::askReport()
{
    m_reportedAt = m_written;
    m_reportPending = true;
    forget(pa_stream_update_timing_info(m_stream, &PulseOutput::streamReported, this));
}

void PulseOutput::takeReport()
{
    const pa_timing_info *info = pa_stream_get_timing_info(m_stream);
    if (!info || info->read_index_corrupt)
        return;
    const double taken = double(info->read_index) / sizeof(float);
    // Asked for just before the uncork, or at a move: where the stream stood still, to tell
    // when it runs (PipeWire takes data for a moment after it confirms a cork, and the old
    // sink its last cycle at a move).
    if (m_baselineAsked) {
        m_baselineAsked = false;
        m_clock.restart(taken, m_startedAt);
        return;
    }
    if (m_corked)
        return;
    const Clock::time_point at
        = Clock::now() - std::chrono::microseconds(pa_timeval_age(&info->timestamp));
    // A sink that does not rewind may take a block at a time (a tunnel, 130 ms): the most
    // taken between two reports.
    if (m_lastTaken >= 0 && taken > m_lastTaken)
        m_largestTake = std::max(m_largestTake, taken - m_lastTaken);
    const double heard = taken - double(info->sink_usec) * Spec.rate / 1e6;
    if (taken > m_lastTaken) {
        m_lastMoveAt = at;
        m_lastHeard = heard;
    }
    m_lastTaken = taken;
    m_clock.report({taken, heard, at});
    place();
}

int64_t PulseOutput::firstChangeable() const
{
    // Without the clock nothing written can be reached.
    return m_clock.known() ? m_clock.firstChangeable(Clock::now()) : int64_t(m_written);
}

void PulseOutput::place()
{
    rewrite(m_schedule.place(m_clock, Clock::now()));
    updateLead();
}

void PulseOutput::updateLead()
{
    if (!m_clock.known())
        return;
    const Clock::time_point now = Clock::now();
    const int64_t first = m_clock.firstChangeable(now);
    // In whole cycles the first frame that can change moves on by a cycle at each cycle's
    // start: a request is ahead of it whenever it comes only with a cycle more.
    double cycle = m_clock.reports() == StreamClock::Reports::WholeCycles
        ? (m_clock.cycle() > 0 ? m_clock.cycle() : 1024)
        : 0;
    if (m_clock.reports() == StreamClock::Reports::Steady && !m_clock.rewinds())
        cycle = m_largestTake;
    m_lead.running(m_clock.timeOf(double(first) + cycle) - now);
}

void PulseOutput::rewrite(int64_t from)
{
    overwrite(std::max(from, firstChangeable()));
}

void PulseOutput::overwrite(int64_t from)
{
    from = std::max(from, int64_t(m_written) - MostTakenBack);
    if (from >= int64_t(m_written) || !m_stream)
        return;
    // From there to the end of what was written, so the stream's write index stays put.
    const size_t frames = size_t(int64_t(m_written) - from);
    std::vector<float> data(frames);
    m_schedule.render(from, frames, data.data());
    pa_stream_write(m_stream, data.data(), frames * sizeof(float), nullptr,
                    -int64_t(frames * sizeof(float)), PA_SEEK_RELATIVE);
}

void PulseOutput::fill(size_t bytes)
{
    void *data = nullptr;
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
        return;
    const size_t frames = bytes / sizeof(float);
    // A server that took more than was written (it ran on through an underrun, as after a
    // freeze) has moved past the write index: what is written there is never heard, so the
    // writing moves on to where it reads.
    const auto behind = int64_t(std::ceil(m_lastTaken)) - int64_t(m_written);
    const int64_t skip = std::max<int64_t>(behind, 0);
    m_written += uint64_t(skip);
    m_schedule.render(int64_t(m_written), frames, static_cast<float *>(data));
    pa_stream_write(m_stream, data, frames * sizeof(float), nullptr,
                    int64_t(skip * int64_t(sizeof(float))), PA_SEEK_RELATIVE);
    m_written += frames;

    // Sounds wholly before what can still be changed are not rendered again.
    if (m_clock.known())
        m_schedule.forgetBefore(m_clock.firstChangeable(Clock::now()));
    // Until the clock is known again, at every request.
    if (!m_corked && (m_written - m_reportedAt >= ReportFrames || !m_clock.known()))
        askReport();
    if (!m_corked && m_schedule.idle(m_clock, Clock::now(), m_uncorkedFrame))
        setCorked(true);
}

void PulseOutput::takeBackUnheard()
{
    // Whatever is written and not yet heard would play at the next uncork.
    m_schedule.clear();
    overwrite(m_clock.known() ? m_clock.firstChangeable(Clock::now())
                              : int64_t(std::floor(m_lastHeard)));
}

void PulseOutput::setCorked(bool corked)
{
    if (corked)
        takeBackUnheard();
    m_corked = corked;
    // The stream's clock stops while corked: every frame is mapped again from reports made
    // after it runs again.
    m_startedAt = Clock::now();
    m_clock.restart(double(m_written), m_startedAt);
    if (corked) {
        m_lead.resting();
    } else {
        // Where it stands before it runs again: reports count from the first one that moved
        // from there.
        askReport();
        m_baselineAsked = true;
        m_prepare = false;
        m_uncorkedFrame = int64_t(m_written);
        m_lastMoveAt = m_startedAt;
        watchFromNow();
    }
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, &PulseOutput::streamCorked, this));
}

void PulseOutput::closeConnection()
{
    if (m_watch) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_watch);
        m_watch = nullptr;
    }
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_corked = true;
    m_written = 0;
    m_schedule.clear();
    m_clock.restart(0, {}); // a new stream starts at its first frame
    m_lastTaken = -1;
    m_largestTake = 0;
    m_lastHeard = 0;
    m_heldCorked = false;
    m_baselineAsked = false;
    m_reportPending = false;
}
