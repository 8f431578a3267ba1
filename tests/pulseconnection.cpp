/*
 * Runs a threaded PulseAudio main loop with one context on it. Callbacks arrive on the loop's
 * thread and signal it, which wakes a caller that waits with the lock held and then reads the
 * state itself.
 */
#include "pulseconnection.h"

#include <pulse/pulseaudio.h>

PulseConnection::PulseConnection() : m_loop(pa_threaded_mainloop_new())
{
    // A loop that can't start is freed and left null, which hasLoop reports.
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    {
        // The lock ends with this scope, because stopping the loop joins its thread, which would
        // deadlock if the lock were still held.
        Lock lock(*this);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseConnection::connect(const char *name)
{
    if (!m_loop || m_context)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), name);
    pa_context_set_state_callback(m_context, &PulseConnection::contextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        // Releases the lock while waiting, so the loop's thread can move the context on.
        pa_threaded_mainloop_wait(m_loop);
    }
}

void PulseConnection::contextState(pa_context *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseConnection *>(self)->m_loop, 0);
}

void PulseConnection::wake(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseConnection *>(self)->m_loop, 0);
}

pa_buffer_attr PulseConnection::playbackBuffer(const pa_sample_spec &spec, uint64_t requestUs)
{
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // For mono float at 48 kHz, 100000 microseconds is 4800 frames, or 19200 bytes.
    attr.tlength = uint32_t(pa_usec_to_bytes(100000, &spec));
    attr.prebuf = 0;
    attr.minreq = uint32_t(pa_usec_to_bytes(requestUs, &spec));
    attr.fragsize = uint32_t(-1);
    return attr;
}

PulseConnection::Lock::Lock(const PulseConnection &pulse) : m_loop(pulse.m_loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_loop);
}
