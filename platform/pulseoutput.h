#ifndef PULSEOUTPUT_H
#define PULSEOUTPUT_H

#include "soundfile.h"

#include <chrono>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// One PulseAudio playback stream, opened once and kept. It mixes the current sound into the
// stream as the server asks for data, so a sound started every 50 ms is never lost; between
// sounds the stream is corked, so the program causes no wake-ups at rest.
class PulseOutput
{
public:
    PulseOutput();
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects in the background; without a server the output stays silent.
    void open();

    // Starts the sound from its beginning, cutting off one that still plays. Every sound is
    // heard a fixed time after it was asked for, so sounds asked for 50 ms apart play 50 ms apart.
    void play(std::shared_ptr<const SoundFile::Samples> sound,
              std::chrono::steady_clock::time_point askedAt);
    void stop();

    // True when the server went away or was never there; open() may then be tried again.
    bool failed() const;

private:
    static void contextState(pa_context *context, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamWrite(pa_stream *stream, size_t bytes, void *self);

    void createStream();
    void fill(size_t bytes);
    void setCorked(bool corked);
    void closeConnection();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_failed = false;

    // Guarded by the main loop's lock.
    std::shared_ptr<const SoundFile::Samples> m_sound;
    size_t m_position = 0;
    size_t m_leadFrames = 0; // silence still to write before the sound starts
    bool m_fresh = false;
    std::chrono::steady_clock::time_point m_askedAt;
    size_t m_bufferFrames = 0;
    size_t m_silentFrames = 0;
    bool m_corked = true;
};

#endif
