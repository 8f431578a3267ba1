#include "pipewireoutput.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = PipeWireOutput::Clock;

constexpr int Rate = SoundFile::Rate;
// A request reaches the graph's next cycle this much after the cycle's report at the most: its
// way to the process call and the call's own work.
constexpr auto RequestTime = std::chrono::milliseconds(1);
// A start needs no more than the running stream's next cycle, which comes within a cycle of it
// (0.8 ms to a cycle's length, measured over 23 starts at 1024 and 4096 frames, the sink
// running or suspended): only the request's way to the daemon beyond it.
constexpr auto StartTime = std::chrono::milliseconds(2);

class LoopLock
{
public:
    explicit LoopLock(pw_thread_loop *loop) : m_loop(loop) { pw_thread_loop_lock(m_loop); }
    ~LoopLock() { pw_thread_loop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pw_thread_loop *m_loop;
};

Clock::time_point fromMonotonic(int64_t ns)
{
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

// A time of the report's rate as frames of the stream's.
double toFrames(int64_t value, spa_fraction rate)
{
    return rate.denom ? double(value) * Rate * rate.num / rate.denom : 0;
}

} // namespace

PipeWireOutput::PipeWireOutput() : m_core(Rate, StartTime)
{
    m_core.clock().setReports(StreamClock::Reports::Exact);
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    m_loop = pw_thread_loop_new("tamakazu-sound", nullptr);
    if (m_loop && pw_thread_loop_start(m_loop) < 0) {
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }
    if (!m_loop)
        setFailed(true);
}

PipeWireOutput::~PipeWireOutput()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        closeConnection();
    }
    pw_thread_loop_stop(m_loop);
    pw_thread_loop_destroy(m_loop);
}

void PipeWireOutput::open()
{
    if (!m_loop)
        return;
    LoopLock lock(m_loop);
    closeConnection();
    m_failed = false;
    m_refused = false;
    m_core.lead().newSink(true);
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    m_daemon = m_context ? pw_context_connect(m_context, nullptr, 0) : nullptr;
    if (!m_daemon) {
        m_answered = true;
        setFailed(true);
        return;
    }
    static const pw_core_events events = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &PipeWireOutput::coreDone;
        e.error = &PipeWireOutput::coreError;
        return e;
    }();
    pw_core_add_listener(m_daemon, &m_coreListener, &events, this);
    // Which sinks PipeWire has: all of them are told before the answer to the sync.
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &PipeWireOutput::global;
        return e;
    }();
    m_registry = pw_core_get_registry(m_daemon, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(m_registry, &m_registryListener, &registryEvents, this);
    m_syncSeq = pw_core_sync(m_daemon, PW_ID_CORE, 0);
}

void PipeWireOutput::global(void *self, uint32_t, uint32_t, const char *type, uint32_t,
                            const spa_dict *props)
{
    const char *mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && mediaClass
        && std::strcmp(mediaClass, "Audio/Sink") == 0)
        ++static_cast<PipeWireOutput *>(self)->m_sinks;
}

void PipeWireOutput::coreDone(void *self, uint32_t id, int seq)
{
    auto *out = static_cast<PipeWireOutput *>(self);
    if (id != PW_ID_CORE || seq != out->m_syncSeq || out->m_answered)
        return;
    out->m_answered = true;
    // A daemon without a sink of its own does not serve the sound.
    if (out->m_sinks == 0)
        out->setFailed(true);
    else
        out->createStream();
    pw_thread_loop_signal(out->m_loop, false);
}

bool PipeWireOutput::daemonThere()
{
    // Where libpipewire connects by default: a remote named in the environment is left to it.
    if (std::getenv("PIPEWIRE_REMOTE"))
        return true;
    for (const char *folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        struct stat socket
        {
        };
        if (const char *path = std::getenv(folder))
            return ::stat((std::string(path) + "/pipewire-0").c_str(), &socket) == 0
                && S_ISSOCK(socket.st_mode);
    }
    return false;
}

bool PipeWireOutput::servesSound(std::chrono::milliseconds wait)
{
    if (!m_loop)
        return false;
    LoopLock lock(m_loop);
    timespec until{};
    pw_thread_loop_get_time(m_loop, &until, std::chrono::nanoseconds(wait).count());
    while (!m_answered && !m_refused)
        if (pw_thread_loop_timed_wait_full(m_loop, &until) != 0)
            break;
    return m_answered && !m_refused;
}

void PipeWireOutput::coreError(void *self, uint32_t id, int, int res, const char *)
{
    // The connection is gone (the daemon ended) or was refused.
    auto *out = static_cast<PipeWireOutput *>(self);
    if (id == PW_ID_CORE && res == -EPIPE) {
        out->setFailed(!out->m_streamed);
        pw_thread_loop_signal(out->m_loop, false);
    }
}

void PipeWireOutput::createStream()
{
    pw_properties *props
        = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                            PW_KEY_MEDIA_ROLE, "Event", PW_KEY_APP_NAME, "タマカズ", PW_KEY_APP_ID,
                            "tamakazu", PW_KEY_APP_ICON_NAME, "tamakazu", nullptr);
    m_stream = pw_stream_new(m_daemon, "tick", props);
    if (!m_stream) {
        setFailed(true);
        return;
    }
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireOutput::stateChanged;
        e.process = &PipeWireOutput::process;
        return e;
    }();
    pw_stream_add_listener(m_stream, &m_streamListener, &events, this);

    uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = Rate;
    info.channels = 1;
    const spa_pod *params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // Inactive until a sound is asked for; the process calls on the graph's own thread, so that
    // a busy main loop does not make a cycle late.
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS
                                       | PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
    if (pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
        setFailed(true);
}

void PipeWireOutput::stateChanged(void *self, pw_stream_state, pw_stream_state state, const char *)
{
    auto *out = static_cast<PipeWireOutput *>(self);
    switch (state) {
    case PW_STREAM_STATE_PAUSED: {
        // Connected, or stopped again: running at once if a sound waits.
        std::unique_lock lock(out->m_mutex);
        const bool wanted = out->m_active || out->m_prepare || out->m_core.schedule().waiting();
        lock.unlock();
        if (wanted)
            out->activate();
        break;
    }
    case PW_STREAM_STATE_STREAMING:
        out->m_streamed = true;
        break;
    case PW_STREAM_STATE_ERROR:
    case PW_STREAM_STATE_UNCONNECTED:
        out->setFailed(!out->m_streamed);
        break;
    default:
        break;
    }
}

void PipeWireOutput::activate()
{
    // On the loop's thread, or under its lock.
    {
        std::lock_guard lock(m_mutex);
        m_active = true;
        m_prepare = false;
    }
    if (m_stream && pw_stream_get_state(m_stream, nullptr) == PW_STREAM_STATE_PAUSED)
        pw_stream_set_active(m_stream, true);
}

int PipeWireOutput::deactivate(spa_loop *, bool, uint32_t, const void *, size_t, void *self)
{
    // On the loop's thread: stopped only if still idle, as a sound may have come meanwhile.
    auto *out = static_cast<PipeWireOutput *>(self);
    {
        std::lock_guard lock(out->m_mutex);
        if (!out->m_active || !out->m_core.idle(Clock::now()))
            return 0;
        out->m_active = false;
        out->m_core.schedule().clear();
        out->m_core.lead().resting();
    }
    if (out->m_stream)
        pw_stream_set_active(out->m_stream, false);
    return 0;
}

void PipeWireOutput::process(void *self)
{
    auto *out = static_cast<PipeWireOutput *>(self);
    pw_buffer *buffer = pw_stream_dequeue_buffer(out->m_stream);
    if (!buffer)
        return;
    spa_data &data = buffer->buffer->datas[0];
    auto *frames = static_cast<float *>(data.data);
    if (!frames) {
        pw_stream_queue_buffer(out->m_stream, buffer);
        return;
    }
    auto count = data.maxsize / uint32_t(sizeof(float));
    if (buffer->requested)
        count = std::min(count, uint32_t(buffer->requested));
    pw_time time{};
    pw_stream_get_time_n(out->m_stream, &time, sizeof time);

    bool idle = false;
    {
        std::lock_guard lock(out->m_mutex);
        OutputCore &core = out->m_core;
        // The next frame handed over is heard after what is queued and what the resampler
        // holds, and the graph's delay to the device, from the cycle's start. A cycle runs as
        // it starts; one run more than a cycle after its start is the graph catching up on the
        // cycles it missed while it stood (a timer-driven sink after a freeze runs them all at
        // once): its frames are heard as it runs, not at a time long past, so the sounds due
        // meanwhile are too late and dropped.
        const Clock::time_point realNow = Clock::now();
        const auto cycle = std::chrono::nanoseconds(int64_t(count) * 1'000'000'000 / Rate);
        const Clock::time_point now = std::max(fromMonotonic(time.now), realNow - cycle);
        const double taken = double(core.written()) - double(time.queued);
        const double heard = taken - double(time.buffered) - toFrames(time.delay, time.rate);
        core.report({taken, heard, now});
        core.handOver(count, frames, now);
        // A request now is in time for the next cycle's frames.
        if (core.clock().known())
            core.lead().running(core.clock().timeOf(double(core.written())) - now + RequestTime);
        idle = core.idle(now);
    }
    data.chunk->offset = 0;
    data.chunk->stride = sizeof(float);
    data.chunk->size = count * uint32_t(sizeof(float));
    buffer->size = count;
    pw_stream_queue_buffer(out->m_stream, buffer);
    if (idle)
        pw_loop_invoke(pw_thread_loop_get_loop(out->m_loop), &PipeWireOutput::deactivate, 0,
                       nullptr, 0, false, out);
}

void PipeWireOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    if (!m_loop)
        return;
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        m_core.schedule().ask(std::move(sound), due); // placed at the next cycle
        if (!m_active) {
            m_core.start(Clock::now());
            start = true;
        }
    }
    if (start) {
        LoopLock lock(m_loop);
        activate();
    }
}

void PipeWireOutput::stop()
{
    std::lock_guard lock(m_mutex);
    m_core.takeBack();
}

void PipeWireOutput::prepare()
{
    if (!m_loop)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_active)
            return;
        m_core.start(Clock::now());
        m_prepare = true;
    }
    LoopLock lock(m_loop);
    activate();
}

bool PipeWireOutput::failed() const
{
    return m_loop && m_failed;
}

std::optional<std::chrono::nanoseconds> PipeWireOutput::lead() const
{
    return m_core.lead().get();
}

void PipeWireOutput::setReadyCallback(std::function<void()> ready)
{
    m_core.lead().setReadyCallback(std::move(ready));
}

void PipeWireOutput::setFailed(bool refused)
{
    m_refused = refused;
    m_failed = true;
    // Refused, another output tells the lead; gone, there is no sound to wait for.
    if (!refused)
        m_core.lead().silent();
}

void PipeWireOutput::closeConnection()
{
    if (m_stream) {
        spa_hook_remove(&m_streamListener);
        pw_stream_destroy(m_stream);
        m_stream = nullptr;
    }
    if (m_registry) {
        spa_hook_remove(&m_registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(m_registry));
        m_registry = nullptr;
    }
    if (m_daemon) {
        spa_hook_remove(&m_coreListener);
        pw_core_disconnect(m_daemon);
        m_daemon = nullptr;
    }
    if (m_context) {
        pw_context_destroy(m_context);
        m_context = nullptr;
    }
    m_sinks = 0;
    m_answered = false;
    m_streamed = false;
    std::lock_guard lock(m_mutex);
    m_active = false;
    m_prepare = false;
    m_core.reset();
}
