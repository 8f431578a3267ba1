#ifndef PULSEOUTPUT_H
#define PULSEOUTPUT_H

#include "soundfile.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// One PulseAudio playback stream, opened once and kept. Each sound is placed in the stream so
// that it is heard a fixed time after it was asked for, by the server's own playback clock;
// sounds asked for 50 ms apart are heard exactly 50 ms apart. Between sounds the stream is
// corked, so the program causes no wake-ups at rest.
class PulseOutput
{
public:
    PulseOutput();
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects in the background; without a server the output stays silent.
    void open();

    // Starts the sound from its beginning a fixed time after askedAt, cutting off one that
    // still plays then.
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
    int64_t heardFrame(std::chrono::steady_clock::time_point now) const;
    void place();
    void fill(size_t bytes);
    void setCorked(bool corked);
    void closeConnection();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_failed = false;

    // Guarded by the main loop's lock. Positions are frames of the stream, counted from its
    // first one; every frame written is played, in order.
    uint64_t m_written = 0;
    uint64_t m_reportedAt = 0; // m_written when the last timing report was asked for
    std::shared_ptr<const SoundFile::Samples> m_sound; // the one playing
    size_t m_position = 0;
    struct Placed
    {
        std::shared_ptr<const SoundFile::Samples> sound;
        uint64_t start = 0;
    };
    std::deque<Placed> m_next; // in the order they start
    std::shared_ptr<const SoundFile::Samples> m_asked; // waiting for its place
    std::chrono::steady_clock::time_point m_askedAt;
    // The sound before, while the stream ran on since: the next one is placed from it.
    bool m_haveLast = false;
    std::chrono::steady_clock::time_point m_lastAskedAt;
    uint64_t m_lastStart = 0;
    size_t m_silentFrames = 0;
    bool m_corked = true;
    std::chrono::steady_clock::time_point m_uncorkedAt;
};

#endif
