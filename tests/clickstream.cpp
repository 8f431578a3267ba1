/*
 * Plays the tick sound at set frames through a playback stream on its own PulseConnection. The
 * start method queues the click frames, connects and waits until the stream is ready. From then on
 * the loop's thread calls the write callback, which mixes nothing: it copies ticks into silence
 * and advances the frame count that places the next request.
 */
#include "clickstream.h"

#include "soundfile.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};

} // namespace

ClickStream::ClickStream() : m_tick(SoundFile::load(TAMAKAZU_TICK)) { }

ClickStream::~ClickStream()
{
    // Without a stream there is nothing to end; otherwise it must be ended under the lock, while
    // the loop's thread still runs.
    if (!m_stream)
        return;
    PulseConnection::Lock lock(m_pulse);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

bool ClickStream::start(int clicks, int64_t firstFrame, int64_t everyFrames)
{
    if (!m_pulse.hasLoop() || m_tick.empty() || m_stream)
        return false;
    PulseConnection::Lock lock(m_pulse);
    // Filled before the stream exists, so the write callback never sees the list change.
    for (int i = 0; i < clicks; ++i)
        m_starts.push_back(firstFrame + i * everyFrames);
    if (!m_pulse.connect("click stream"))
        return false;
    m_stream = pa_stream_new(m_pulse.context(), "clicks", &Spec, nullptr);
    pa_stream_set_state_callback(m_stream, &PulseConnection::wake, &m_pulse);
    pa_stream_set_write_callback(m_stream, &ClickStream::writable, this);
    const pa_buffer_attr attr = PulseConnection::playbackBuffer(Spec, 20000);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr,
                                   nullptr)
        < 0)
        return false;
    // The wait releases the lock until the state callback signals, and the state is read again
    // after each wake.
    while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            return false;
        pa_threaded_mainloop_wait(m_pulse.loop());
    }
    return true;
}

uint32_t ClickStream::index() const
{
    if (!m_pulse.hasLoop())
        return PA_INVALID_INDEX;
    PulseConnection::Lock lock(m_pulse);
    return m_stream ? pa_stream_get_index(m_stream) : PA_INVALID_INDEX;
}

void ClickStream::writable(pa_stream *stream, size_t bytes, void *self)
{
    auto *clicks = static_cast<ClickStream *>(self);
    std::vector<float> out(bytes / sizeof(float), 0.0f);
    const int64_t from = clicks->m_written;
    const int64_t to = from + int64_t(out.size());
    // Only the overlap of tick and request is copied. For a request of frames 4800 to 5759, a tick
    // starting at 5700 gives its first 60 frames here and the rest to the next request.
    for (const int64_t start : clicks->m_starts) {
        const int64_t end = start + int64_t(clicks->m_tick.size());
        for (int64_t frame = std::max(from, start); frame < std::min(to, end); ++frame)
            out[size_t(frame - from)] = clicks->m_tick[size_t(frame - start)];
    }
    pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    clicks->m_written = to;
}
