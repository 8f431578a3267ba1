#ifndef CLICKSTREAM_H
#define CLICKSTREAM_H

#include "pulseconnection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct pa_stream;

// A plain playback stream on the session's default sink: the tick sound at fixed frames, every
// so many frames from a first one, written once as the server asks and never taken back, with
// the buffer the program's own stream asks for. What the server does to it at a move is the
// server's alone.
class ClickStream
{
public:
    ClickStream();
    ~ClickStream();
    ClickStream(const ClickStream &) = delete;
    ClickStream &operator=(const ClickStream &) = delete;

    // Connects and plays; false without a server or a tick sound.
    bool start(int clicks, int64_t firstFrame, int64_t everyFrames);
    // The server's index of the stream, as pactl lists it.
    uint32_t index() const;

private:
    static void writable(pa_stream *stream, size_t bytes, void *self);

    pa_stream *m_stream = nullptr;
    std::vector<float> m_tick;
    std::vector<int64_t> m_starts;
    int64_t m_written = 0;
    // Last, so that its loop, which writes from the members above, ends first.
    PulseConnection m_pulse;
};

#endif
