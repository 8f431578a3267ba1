#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <cstring>

namespace {

using Clock = PulseOutput::Clock;

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};
// Written this far ahead of what the server took, so that a busy machine does not underrun;
// the sounds are asked for as far ahead as the sink needs, and written as the server asks.
constexpr pa_usec_t TargetLatencyUs = 100000;
constexpr pa_usec_t RequestUs = 20000;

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

pa_usec_t fromNow(std::chrono::microseconds after)
{
    return pa_rtclock_now() + pa_usec_t(after.count());
}

} // namespace

PulseOutput::PulseOutput() : m_writer(SoundFile::Rate, *this)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    if (!m_loop)
        m_writer.lead().silent(); // for good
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
    m_writer.lead().newSink(true);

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
    return m_writer.lead().get(); // its own atomic: no lock
}

void PulseOutput::setReadyCallback(std::function<void()> ready)
{
    m_writer.lead().setReadyCallback(std::move(ready));
}

void PulseOutput::prepare()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_writer.prepare(Clock::now());
}

void PulseOutput::setFailed()
{
    m_failed = true;
    m_writer.lead().silent();
}

void PulseOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    if (!m_loop)
        return;
    // The stream may be written only under the main loop's lock; taken once a request.
    LoopLock lock(m_loop);
    m_writer.play(std::move(sound), due, Clock::now());
}

void PulseOutput::stop()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_writer.stop(Clock::now());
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
        static_cast<PulseOutput *>(self)->m_writer.setReports(StreamClock::Reports::WholeCycles);
}

void PulseOutput::sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    // A sink whose latency follows its streams' (ALSA's timer-driven ones, the null sink)
    // rewinds what it took but has not played; one of a fixed latency (a network tunnel,
    // Bluetooth, a pipe) plays all it took.
    if (eol == 0 && info)
        static_cast<PulseOutput *>(self)->m_writer.setRewinds(info->flags
                                                              & PA_SINK_DYNAMIC_LATENCY);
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
        out->m_writer.ready(Clock::now());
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
    static_cast<PulseOutput *>(self)->m_writer.requested(bytes / sizeof(float), Clock::now());
}

void PulseOutput::streamMoved(pa_stream *, void *self)
{
    // The new sink's info is answered before the report the writer asks for.
    auto *out = static_cast<PulseOutput *>(self);
    out->askSink();
    out->m_writer.moved(Clock::now());
}

void PulseOutput::streamCorked(pa_stream *, int success, void *self)
{
    if (success)
        static_cast<PulseOutput *>(self)->m_writer.corkDone();
}

void PulseOutput::streamReported(pa_stream *stream, int success, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const Clock::time_point now = Clock::now();
    const pa_timing_info *info = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!info || info->read_index_corrupt) {
        out->m_writer.reported(std::nullopt, now);
        return;
    }
    const double taken = double(info->read_index) / sizeof(float);
    out->m_writer.reported(
        StreamClock::Report{taken, taken - double(info->sink_usec) * Spec.rate / 1e6,
                            now - std::chrono::microseconds(pa_timeval_age(&info->timestamp))},
        now);
}

void PulseOutput::streamSuspended(pa_stream *stream, void *self)
{
    const int suspended = pa_stream_is_suspended(stream);
    if (suspended >= 0)
        static_cast<PulseOutput *>(self)->m_writer.suspended(suspended == 1, Clock::now());
}

void PulseOutput::watched(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    if (!out->m_stream || !out->m_writer.running())
        return;
    out->m_writer.watch(Clock::now());
    out->startWatch();
}

void PulseOutput::write(const float *frames, size_t count, int64_t seek)
{
    if (m_stream)
        pa_stream_write(m_stream, frames, count * sizeof(float), nullptr,
                        seek * int64_t(sizeof(float)), PA_SEEK_RELATIVE);
}

void PulseOutput::cork(bool corked)
{
    if (m_stream)
        forget(pa_stream_cork(m_stream, corked ? 1 : 0, &PulseOutput::streamCorked, this));
}

void PulseOutput::askReport()
{
    if (m_stream)
        forget(pa_stream_update_timing_info(m_stream, &PulseOutput::streamReported, this));
}

void PulseOutput::startWatch()
{
    const pa_usec_t at = fromNow(StallWatch::Every);
    if (m_watch)
        pa_context_rttime_restart(m_context, m_watch, at);
    else
        m_watch = pa_context_rttime_new(m_context, at, &PulseOutput::watched, this);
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
    m_writer.reset();
}
