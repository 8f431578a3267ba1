/*
 * Feeds one PulseAudio stream from a background main loop. open() starts the connection;
 * contextState() creates the stream once the server is ready, and streamState() uncorks it if a
 * sound is already waiting. play() only stores the sound and the time it was asked for; the
 * samples are copied later, when the server wants data and streamWrite() calls fill(). open(),
 * play(), stop() and failed() take the loop's lock, and the callbacks run with it held, so both
 * sides can share the fields.
 */
#include "pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace {

// Mono floats make one frame one float, so fill() gets frames from bytes by dividing by
// sizeof(float).
constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};
// Short enough that a tick sounds with the highlight, long enough not to underrun.
constexpr pa_usec_t TargetLatencyUs = 30000;
constexpr pa_usec_t RequestUs = 5000;
// Silence kept playing after a sound, so that ticks 50 ms apart share one running stream.
constexpr size_t IdleFramesBeforeCork = SoundFile::Rate / 2;

// Holds the loop's lock for one scope. Callbacks must not use it: they run on the loop's own
// thread, where the lock is already held and PulseAudio forbids taking it.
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

// Dropping the reference does not cancel the operation; it only means that nobody waits for the
// result.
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
    // Nothing is connected yet, so failed() reports true until open() is called. Without a loop it
    // reports false.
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
    // Stopping waits for the loop's thread, which needs the lock to finish, so the scope above has
    // to release it first.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseOutput::open()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    // A retry starts from a clean state. A sound stored by play() is kept and starts once the new
    // stream is ready.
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
    // This only begins connecting; the outcome arrives in contextState(). NOAUTOSPAWN keeps the
    // library from starting a server itself.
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
    m_sound = std::move(sound);
    m_position = 0;
    m_fresh = true;
    m_askedAt = askedAt;
    m_silentFrames = 0;
    // The buffer still holds the silence written before the cork, just as a running stream
    // does, so the first sound after a pause lands as late as every other one.
    if (m_corked && m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        setCorked(false);
}

// Samples already written to the buffer still play out; fill() then writes silence until it corks
// the stream.
void PulseOutput::stop()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    m_sound.reset();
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

// Runs on the loop's thread from contextState(), with the lock held.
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
    // Has to match PA_STREAM_START_CORKED, because play() and streamState() uncork only while this
    // is set.
    m_corked = true;
    const auto flags
        = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        m_failed = true;
}

void PulseOutput::streamState(pa_stream *stream, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    // The server may grant a different buffer length from the one requested, so fill() reckons
    // with the granted one.
    case PA_STREAM_READY:
        if (const pa_buffer_attr *attr = pa_stream_get_buffer_attr(stream))
            out->m_bufferFrames = attr->tlength / sizeof(float);
        // A sound asked for while the stream was still being set up starts now.
        if (out->m_sound && out->m_corked)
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

void PulseOutput::fill(size_t bytes)
{
    void *data = nullptr;
    // The call may lower bytes, so the frame count is taken only after it.
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
        return;
    auto *out = static_cast<float *>(data);
    const size_t frames = bytes / sizeof(float);
    size_t written = 0;
    if (m_sound && m_fresh) {
        // What this chunk holds plays after the data already queued ahead of it. Delay the
        // sound so that queue, lead-in and the wait for this request add up to one buffer.
        m_fresh = false;
        const size_t queued = m_bufferFrames > frames ? m_bufferFrames - frames : 0;
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - m_askedAt);
        const size_t waitedFrames
            = static_cast<size_t>(std::max<long long>(0, waited.count())) * Spec.rate / 1000000;
        // With a buffer of 1440 frames, a request for 240 and 100 frames of waiting, 1200 are
        // queued and the lead-in is 1440 - 1200 - 100 = 140. If the wait has used up the whole
        // allowance, the sound starts at once.
        m_leadFrames
            = m_bufferFrames > queued + waitedFrames ? m_bufferFrames - queued - waitedFrames : 0;
    }
    if (m_sound) {
        // A lead-in longer than this chunk carries over: the rest stays in m_leadFrames for the
        // next request.
        const size_t lead = std::min(frames, m_leadFrames);
        std::fill(out, out + lead, 0.0f);
        m_leadFrames -= lead;
        const size_t n = std::min(frames - lead, m_sound->size() - m_position);
        std::memcpy(out + lead, m_sound->data() + m_position, n * sizeof(float));
        m_position += n;
        written = lead + n;
        if (m_position >= m_sound->size())
            m_sound.reset();
    }
    std::fill(out + written, out + frames, 0.0f);
    // Counts the silence since the last sound. The lead-in counts as written, so a chunk holding
    // only lead-in resets the count to 0.
    m_silentFrames = written ? frames - written : m_silentFrames + frames;
    pa_stream_write(m_stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);

    if (!m_sound && !m_corked && m_silentFrames >= IdleFramesBeforeCork)
        setCorked(true);
}

// Needs the lock and an existing stream. The flag changes at once, without waiting for the server
// to confirm.
void PulseOutput::setCorked(bool corked)
{
    m_corked = corked;
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
}

// The caller holds the lock. Callbacks are removed before disconnecting, so that closing on
// purpose is not reported as a failure, and the stream goes before the context it belongs to.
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
}
