#ifndef PULSEOUTPUT_H
#define PULSEOUTPUT_H

#include "soundfile.h"
#include "streamclock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct pa_context;
struct pa_server_info;
struct pa_stream;
struct pa_threaded_mainloop;

// One PulseAudio playback stream, opened once and kept. Each sound is asked for ahead of time,
// with the moment it is to be heard (steady_clock, which is CLOCK_MONOTONIC), and written into
// the stream at the frame the server's own clock maps to that moment; a sound asked for after
// its frame was written overwrites it there, and one taken back is overwritten with silence.
// Between sounds the stream is corked, so the program causes no wake-ups at rest.
class PulseOutput
{
public:
    using Clock = std::chrono::steady_clock;

    PulseOutput();
    ~PulseOutput();
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects in the background; without a server the output stays silent.
    void open();

    // Starts the sound from its beginning so that it is heard at due (Clock::time_point() for
    // as soon as can be), cutting off one that still plays then, and in place of any not yet
    // started that was due from about then on. A sound that can no longer be on time when it
    // could be placed is dropped, so the others keep their times.
    void play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due);
    // Takes back every sound not yet started that the server still lets be changed.
    void stop();

    // True when the server went away or was never there; open() may then be tried again.
    bool failed() const;

private:
    struct Tick
    {
        std::shared_ptr<const SoundFile::Samples> sound;
        Clock::time_point due;
        int64_t start = 0; // the frame it starts at, once placed
    };

    static void contextState(pa_context *context, void *self);
    static void serverInfo(pa_context *context, const pa_server_info *info, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamWrite(pa_stream *stream, size_t bytes, void *self);
    static void streamCorked(pa_stream *stream, int success, void *self);
    static void streamReported(pa_stream *stream, int success, void *self);

    void createStream();
    void askReport();
    void takeReport();
    // The frame heard at a moment, from reports made since the stream last started.
    bool frameAt(Clock::time_point at, double &frame) const;
    // The first frame that can still be changed: the server has not taken it yet.
    bool firstChangeable(int64_t &frame) const;
    void placeWaiting();
    void placeAgain();
    void insert(Tick tick);
    void render(uint64_t from, size_t frames, float *out) const;
    void rewrite(int64_t from);
    void fill(size_t bytes);
    void setCorked(bool corked);
    void closeConnection();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_failed = false;

    // Guarded by the main loop's lock. Positions are frames of the stream, counted from its
    // first one; the stream's write index is always m_written.
    uint64_t m_written = 0;
    uint64_t m_reportedAt = 0; // m_written when a timing report was last asked for
    std::deque<Tick> m_placed; // by their starts; the ones before may still be playing
    std::vector<Tick> m_waiting; // asked for before the stream's clock was known
    int64_t m_lastBusy = 0; // where the last sound let go of ended
    bool m_corked = true;

    StreamClock m_clock{SoundFile::Rate};
    Clock::time_point m_startedAt; // when the uncork was asked for
    bool m_baselineAsked = false;
};

#endif
