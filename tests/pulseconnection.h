#ifndef PULSECONNECTION_H
#define PULSECONNECTION_H

#include <cstdint>

struct pa_buffer_attr;
struct pa_context;
struct pa_sample_spec;
struct pa_stream;
struct pa_threaded_mainloop;

// A test helper's own libpulse connection to the session's sound server: a threaded main loop
// and a context on it, beside the program's. Its owner's streams are ended before it is.
class PulseConnection
{
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Under the loop's lock: the context, connected and ready; false without a server.
    bool connect(const char *name);
    bool hasLoop() const { return m_loop; }
    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }
    // Wakes the caller waiting on the loop: a stream's state callback, given the connection.
    static void wake(pa_stream *stream, void *self);
    // A playback stream's buffer as the program's own stream asks for it: 100 ms ahead, and no
    // prebuffering, so that the stream's clock runs from the start and through any underrun;
    // requests of the given length.
    static pa_buffer_attr playbackBuffer(const pa_sample_spec &spec, uint64_t requestUs);

    // The loop's lock for a scope.
    class Lock
    {
    public:
        explicit Lock(const PulseConnection &pulse);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

private:
    static void contextState(pa_context *context, void *self);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

#endif
