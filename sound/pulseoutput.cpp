#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};
// Short enough that a tick sounds with the highlight, long enough not to underrun on a busy
// machine: an underrun stops the stream, and the ticks after it are heard late.
constexpr pa_usec_t TargetLatencyUs = 60000;
constexpr pa_usec_t RequestUs = 15000;
// From asking for a sound to hearing it: the buffer, the sink's own latency and time to spare
// for a late request on a busy machine.
constexpr auto Latency = std::chrono::milliseconds(80);
// While the stream runs, its frames are the sound card's clock: a sound is placed from the one
// before by the time between the two requests, exactly. The server's reports (a few ms of
// jitter) only nudge it, unless they show it far off (a placement made while stopped).
constexpr int64_t ToleranceFrames = SoundFile::Rate * 60 / 1000;
constexpr int64_t NudgeFrames = SoundFile::Rate / 10000;
// How often a running stream asks the server where it is.
constexpr uint64_t ReportFrames = SoundFile::Rate / 10;
// Silence kept playing after a sound, so that ticks 50 ms apart share one running stream.
constexpr size_t IdleFramesBeforeCork = SoundFile::Rate / 2;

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

int64_t framesIn(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * Spec.rate
        / 1000000;
}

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

void PulseOutput::play(std::shared_ptr<const SoundFile::Samples> sound,
                       std::chrono::steady_clock::time_point askedAt)
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_asked = std::move(sound);
    m_askedAt = askedAt;
    m_silentFrames = 0;
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return; // placed once the stream is ready
    if (m_corked)
        setCorked(false);
    place();
}

void PulseOutput::stop()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_sound.reset();
    m_next.clear();
    m_asked.reset();
}

void PulseOutput::contextState(pa_context *context, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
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

void PulseOutput::createStream()
{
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
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(RequestUs, &Spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    m_corked = true;
    // Timing reports are asked for while the stream runs (fill), not by libpulse's own timer,
    // which keeps waking the program up at rest.
    const auto flags
        = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        m_failed = true;
}

void PulseOutput::streamState(pa_stream *stream, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // A sound asked for while the stream was still being set up starts now.
        if (out->m_asked) {
            if (out->m_corked)
                out->setCorked(false);
            out->place();
        }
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

int64_t PulseOutput::heardFrame(std::chrono::steady_clock::time_point now) const
{
    // The server's last report: what it had read of the stream and how long the sink takes to
    // play what it reads. A report from before the stream ran again is older than the restart.
    const pa_timing_info *info = pa_stream_get_timing_info(m_stream);
    if (!info || info->read_index_corrupt) {
        const pa_buffer_attr *attr = pa_stream_get_buffer_attr(m_stream);
        return int64_t(m_written) - (attr ? int64_t(attr->tlength / sizeof(float)) : 0);
    }
    // An idle sink reports no latency worth the name.
    const int64_t heardThen = info->read_index / int64_t(sizeof(float))
        - (info->playing ? int64_t(info->sink_usec) * Spec.rate / 1000000 : 0);
    const auto reported = std::chrono::steady_clock::now()
        - std::chrono::microseconds(pa_timeval_age(&info->timestamp));
    const auto since = info->playing && reported >= m_uncorkedAt ? reported : m_uncorkedAt;
    return heardThen + framesIn(now - since);
}

void PulseOutput::place()
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t heard = heardFrame(now);
    int64_t start = heard + framesIn(m_askedAt + Latency - now);
    if (m_haveLast) {
        const int64_t predicted = int64_t(m_lastStart) + framesIn(m_askedAt - m_lastAskedAt);
        const int64_t off = start - predicted;
        if (std::abs(off) <= ToleranceFrames)
            start = predicted + std::clamp(off / 8, -NudgeFrames, NudgeFrames);
    }
    // Too late for its place (the data before it is already with the server): as soon as can be.
    const uint64_t at = uint64_t(std::max(start, int64_t(m_written)));
    // A sound placed earlier but not started yet plays until this one cuts it off.
    while (!m_next.empty() && m_next.back().start >= at)
        m_next.pop_back();
    m_next.push_back({std::move(m_asked), at});
    m_asked.reset();
    m_haveLast = true;
    m_lastStart = at;
    m_lastAskedAt = m_askedAt;
}

void PulseOutput::fill(size_t bytes)
{
    void *data = nullptr;
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
        return;
    if (m_asked)
        place();
    auto *out = static_cast<float *>(data);
    const size_t frames = bytes / sizeof(float);
    size_t done = 0;
    while (done < frames) {
        const uint64_t at = m_written + done;
        if (!m_next.empty() && at >= m_next.front().start) {
            m_sound = std::move(m_next.front().sound);
            m_next.pop_front();
            m_position = 0;
        }
        size_t span = frames - done;
        if (!m_next.empty())
            span = size_t(std::min<uint64_t>(span, m_next.front().start - at));
        if (m_sound) {
            span = std::min(span, m_sound->size() - m_position);
            std::memcpy(out + done, m_sound->data() + m_position, span * sizeof(float));
            m_position += span;
            m_silentFrames = 0;
            if (m_position >= m_sound->size())
                m_sound.reset();
        } else {
            std::fill(out + done, out + done + span, 0.0f);
            m_silentFrames += span;
        }
        done += span;
    }
    pa_stream_write(m_stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    m_written += frames;
    if (!m_corked && m_written - m_reportedAt >= ReportFrames) {
        m_reportedAt = m_written;
        forget(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
    }

    if (!m_sound && m_next.empty() && !m_corked && m_silentFrames >= IdleFramesBeforeCork)
        setCorked(true);
}

void PulseOutput::setCorked(bool corked)
{
    m_corked = corked;
    if (!corked) {
        m_uncorkedAt = std::chrono::steady_clock::now();
        m_reportedAt = m_written - ReportFrames; // a fresh report soon after the start
    }
    // The stream's clock stops while corked: the next sound cannot be placed from the last.
    m_haveLast = false;
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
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
    m_sound.reset();
    m_next.clear();
    m_haveLast = false;
}
