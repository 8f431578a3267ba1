#include "clickstream.h"

#include "soundfile.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, SoundFile::Rate, 1};

class Lock
{
public:
    explicit Lock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

} // namespace

ClickStream::ClickStream() : m_tick(SoundFile::load(TAMAKAZU_TICK))
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

ClickStream::~ClickStream()
{
    if (!m_loop)
        return;
    {
        Lock lock(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void ClickStream::signal(pa_context *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<ClickStream *>(self)->m_loop, 0);
}

void ClickStream::streamSignal(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<ClickStream *>(self)->m_loop, 0);
}

bool ClickStream::start(int clicks, int64_t firstFrame, int64_t everyFrames)
{
    if (!m_loop || m_tick.empty() || m_context)
        return false;
    Lock lock(m_loop);
    for (int i = 0; i < clicks; ++i)
        m_starts.push_back(firstFrame + i * everyFrames);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "click stream");
    pa_context_set_state_callback(m_context, &ClickStream::signal, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            return false;
        pa_threaded_mainloop_wait(m_loop);
    }
    m_stream = pa_stream_new(m_context, "clicks", &Spec, nullptr);
    pa_stream_set_state_callback(m_stream, &ClickStream::streamSignal, this);
    pa_stream_set_write_callback(m_stream, &ClickStream::writable, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(100000, &Spec));
    attr.prebuf = 0;
    attr.minreq = uint32_t(pa_usec_to_bytes(20000, &Spec));
    attr.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr,
                                   nullptr)
        < 0)
        return false;
    while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            return false;
        pa_threaded_mainloop_wait(m_loop);
    }
    return true;
}

uint32_t ClickStream::index() const
{
    if (!m_loop)
        return PA_INVALID_INDEX;
    Lock lock(m_loop);
    return m_stream ? pa_stream_get_index(m_stream) : PA_INVALID_INDEX;
}

void ClickStream::writable(pa_stream *stream, size_t bytes, void *self)
{
    auto *clicks = static_cast<ClickStream *>(self);
    std::vector<float> out(bytes / sizeof(float), 0.0f);
    const int64_t from = clicks->m_written;
    const int64_t to = from + int64_t(out.size());
    for (const int64_t start : clicks->m_starts) {
        const int64_t end = start + int64_t(clicks->m_tick.size());
        for (int64_t frame = std::max(from, start); frame < std::min(to, end); ++frame)
            out[size_t(frame - from)] = clicks->m_tick[size_t(frame - start)];
    }
    pa_stream_write(stream, out.data(), out.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    clicks->m_written = to;
}
