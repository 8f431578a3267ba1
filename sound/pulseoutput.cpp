#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Clock = PulseOutput::Clock;

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};
// Written this far ahead, so that a sound asked for a step ahead is with the server at once
// (a freeze of the program then cannot hold it back) and a busy machine does not underrun.
constexpr pa_usec_t TargetLatencyUs = 100000;
constexpr pa_usec_t RequestUs = 20000;
// How often a running stream asks the server where it is.
constexpr uint64_t ReportFrames = SoundFile::Rate / 20;
// Silence kept playing after a sound, so that ticks 50 ms apart share one running stream.
constexpr uint64_t IdleFramesBeforeCork = SoundFile::Rate / 2;
// A sound placed again when newer reports move its frame by more than this.
constexpr int64_t MoveFrames = SoundFile::Rate / 2000;
// A sound asked for replaces those not yet started that were due from this long before it on.
constexpr auto ReplaceBefore = std::chrono::milliseconds(10);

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

PulseOutput::PulseOutput()
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    m_failed = true;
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

    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "タマカズ");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tamakazu");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tamakazu");
    m_context
        = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "タマカズ", props);
    pa_proplist_free(props);
    if (!m_context) {
        m_failed = true;
        return;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        m_failed = true;
}

bool PulseOutput::failed() const
{
    if (!m_loop)
        return false; // nothing to retry with
    LoopLock lock(m_loop);
    return m_failed;
}

void PulseOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    std::erase_if(m_waiting, [&](const Tick &t) { return t.due >= due - ReplaceBefore; });
    m_waiting.push_back({std::move(sound), due});
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return; // placed once the stream is ready
    if (m_corked)
        setCorked(false); // placed once the stream's clock is known again
    else
        placeWaiting();
}

void PulseOutput::stop()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_waiting.clear();
    int64_t first = 0;
    if (!m_stream || !firstChangeable(first))
        first = int64_t(m_written); // nothing written can be reached without the clock
    int64_t from = INT64_MAX;
    std::erase_if(m_placed, [&](const Tick &t) {
        if (t.start < first)
            return false;
        from = std::min(from, t.start);
        return true;
    });
    rewrite(from);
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
        out->m_failed = true;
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

void PulseOutput::createStream()
{
    m_clock.setRewinds(true);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    m_stream = pa_stream_new_with_proplist(m_context, "tick", &Spec, nullptr, props);
    pa_proplist_free(props);
    if (!m_stream) {
        m_failed = true;
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::streamWrite, this);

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
        m_failed = true;
}

void PulseOutput::streamState(pa_stream *stream, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // A sound asked for while the stream was still being set up.
        if (!out->m_waiting.empty() && out->m_corked)
            out->setCorked(false);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        out->m_failed = true;
        break;
    default:
        break;
    }
}

void PulseOutput::streamWrite(pa_stream *, size_t bytes, void *self)
{
    static_cast<PulseOutput *>(self)->fill(bytes);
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
    if (success)
        static_cast<PulseOutput *>(self)->takeReport();
}

void PulseOutput::askReport()
{
    m_reportedAt = m_written;
    forget(pa_stream_update_timing_info(m_stream, &PulseOutput::streamReported, this));
}

void PulseOutput::takeReport()
{
    const pa_timing_info *info = pa_stream_get_timing_info(m_stream);
    if (!info || info->read_index_corrupt)
        return;
    const double taken = double(info->read_index) / sizeof(float);
    // Asked for just before the uncork: where the stream stood still, to tell when it runs.
    if (m_baselineAsked) {
        m_baselineAsked = false;
        m_clock.restart(taken, m_startedAt);
        return;
    }
    if (m_corked)
        return;
    const Clock::time_point at
        = Clock::now() - std::chrono::microseconds(pa_timeval_age(&info->timestamp));
    m_clock.report({taken, taken - double(info->sink_usec) * Spec.rate / 1e6, at});
    placeAgain();
    placeWaiting();
}

bool PulseOutput::frameAt(Clock::time_point at, double &frame) const
{
    if (!m_clock.known())
        return false;
    frame = m_clock.frameAt(at);
    return true;
}

bool PulseOutput::firstChangeable(int64_t &frame) const
{
    if (!m_clock.known())
        return false;
    frame = m_clock.firstChangeable(Clock::now());
    return true;
}

void PulseOutput::placeWaiting()
{
    int64_t first = 0;
    if (m_waiting.empty() || !firstChangeable(first))
        return;
    std::vector<Tick> waiting;
    waiting.swap(m_waiting);
    for (Tick &tick : waiting) {
        double frame = 0;
        if (tick.due == Clock::time_point())
            tick.start = first;
        else if (frameAt(tick.due, frame))
            tick.start = std::llround(frame);
        // Too late for its time: dropped, so that the next keep theirs.
        if (tick.start >= first)
            insert(std::move(tick));
    }
}

void PulseOutput::placeAgain()
{
    int64_t first = 0;
    if (!firstChangeable(first))
        return;
    // Newer reports move a sound's frame; one that can no longer be on time (the clock jumped)
    // is taken back.
    int64_t from = INT64_MAX;
    std::erase_if(m_placed, [&](Tick &tick) {
        double frame = 0;
        if (tick.start < first || tick.due == Clock::time_point() || !frameAt(tick.due, frame))
            return false;
        const int64_t start = std::llround(frame);
        if (std::abs(start - tick.start) <= MoveFrames)
            return false;
        from = std::min({from, start, tick.start});
        if (start < first)
            return true;
        tick.start = start;
        return false;
    });
    if (from == INT64_MAX)
        return;
    std::sort(m_placed.begin(), m_placed.end(),
              [](const Tick &a, const Tick &b) { return a.start < b.start; });
    rewrite(from);
}

void PulseOutput::insert(Tick tick)
{
    int64_t first = tick.start;
    firstChangeable(first);
    int64_t from = tick.start;
    std::erase_if(m_placed, [&](const Tick &t) {
        if (t.start < first || t.due < tick.due - ReplaceBefore)
            return false;
        from = std::min(from, t.start);
        return true;
    });
    const auto at = std::upper_bound(m_placed.begin(), m_placed.end(), tick.start,
                                     [](int64_t start, const Tick &t) { return start < t.start; });
    m_placed.insert(at, std::move(tick));
    rewrite(from);
}

void PulseOutput::render(uint64_t from, size_t frames, float *out) const
{
    std::fill(out, out + frames, 0.0f);
    const int64_t begin = int64_t(from), end = begin + int64_t(frames);
    for (size_t i = 0; i < m_placed.size(); ++i) {
        const Tick &tick = m_placed[i];
        // A sound plays until its end or the next one's start.
        int64_t until = tick.start + int64_t(tick.sound->size());
        if (i + 1 < m_placed.size())
            until = std::min(until, m_placed[i + 1].start);
        const int64_t a = std::max(begin, tick.start), b = std::min(end, until);
        if (a < b)
            std::memcpy(out + (a - begin), tick.sound->data() + (a - tick.start),
                        size_t(b - a) * sizeof(float));
    }
}

void PulseOutput::rewrite(int64_t from)
{
    int64_t first = from;
    if (firstChangeable(first))
        from = std::max(from, first);
    if (from >= int64_t(m_written) || !m_stream)
        return;
    // From there to the end of what was written, so the stream's write index stays put.
    const size_t frames = size_t(int64_t(m_written) - from);
    std::vector<float> data(frames);
    render(uint64_t(from), frames, data.data());
    pa_stream_write(m_stream, data.data(), frames * sizeof(float), nullptr,
                    -int64_t(frames * sizeof(float)), PA_SEEK_RELATIVE);
}

void PulseOutput::fill(size_t bytes)
{
    void *data = nullptr;
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
        return;
    const size_t frames = bytes / sizeof(float);
    render(m_written, frames, static_cast<float *>(data));
    pa_stream_write(m_stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    m_written += frames;

    // Sounds wholly before what can still be changed are not rendered again.
    int64_t first = 0;
    if (firstChangeable(first)) {
        while (m_placed.size() > 1 && m_placed[1].start <= first)
            m_placed.pop_front();
        if (m_placed.size() == 1
            && m_placed.front().start + int64_t(m_placed.front().sound->size()) <= first) {
            m_lastBusy = m_placed.front().start + int64_t(m_placed.front().sound->size());
            m_placed.pop_front();
        }
    }
    // Until the clock is known again, at every request.
    if (!m_corked && (m_written - m_reportedAt >= ReportFrames || !m_clock.known()))
        askReport();
    // Idle for a while by the clock, not by what was written: after a freeze the server asks
    // for all it missed at once.
    double heard = 0;
    if (m_corked || !m_waiting.empty() || !frameAt(Clock::now(), heard))
        return;
    int64_t busyUntil = 0;
    for (const Tick &tick : m_placed)
        busyUntil = std::max(busyUntil, tick.start + int64_t(tick.sound->size()));
    if (heard - double(std::max(busyUntil, m_lastBusy)) >= IdleFramesBeforeCork)
        setCorked(true);
}

void PulseOutput::setCorked(bool corked)
{
    m_corked = corked;
    // The stream's clock stops while corked: every frame is mapped again from reports made
    // after it runs again.
    m_startedAt = Clock::now();
    m_clock.restart(double(m_written), m_startedAt);
    if (corked) {
        m_placed.clear();
    } else {
        // Where it stands before it runs again (PipeWire takes data for a moment after it
        // confirms a cork): reports count from the first one that moved from there.
        askReport();
        m_baselineAsked = true;
    }
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, &PulseOutput::streamCorked, this));
}

void PulseOutput::closeConnection()
{
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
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
    m_placed.clear();
    m_clock.restart(0, {}); // a new stream starts at its first frame
    m_baselineAsked = false;
    m_lastBusy = 0;
}
