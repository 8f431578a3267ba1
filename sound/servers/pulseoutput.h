#ifndef PULSEOUTPUT_H
#define PULSEOUTPUT_H

#include "soundservice.h"
#include "streamwriter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct pa_context;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_server_info;
struct pa_sink_info;
struct pa_stream;
struct pa_threaded_mainloop;

// One PulseAudio playback stream, opened once and kept: what the server says goes to the
// stream's writer, and what the writer asks is done with libpulse. The stream is corked between
// sounds, and no timer of libpulse's runs then, so the program causes no wake-ups at rest.
class PulseOutput : public SoundService::Output, private StreamWriter::Server
{
public:
    using Clock = std::chrono::steady_clock;

    PulseOutput();
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects in the background; without a server the output stays silent.
    void open() override;
    void play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due) override;
    // Takes back every sound not yet started that the server still lets be changed.
    void stop() override;
    // True when the server went away or was never there; open() may then be tried again.
    bool failed() const override;
    // Starts the stream, so that what a start takes on this sink is known.
    void prepare() override;
    // Nothing until a start on this sink was seen; then, at rest, what it took.
    std::optional<std::chrono::nanoseconds> lead() const override;
    void setReadyCallback(std::function<void()> ready) override;

private:
    static void contextState(pa_context *context, void *self);
    static void serverInfo(pa_context *context, const pa_server_info *info, void *self);
    static void sinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamWrite(pa_stream *stream, size_t bytes, void *self);
    static void streamMoved(pa_stream *stream, void *self);
    static void streamCorked(pa_stream *stream, int success, void *self);
    static void streamReported(pa_stream *stream, int success, void *self);
    static void streamSuspended(pa_stream *stream, void *self);
    static void watched(pa_mainloop_api *api, pa_time_event *event, const struct timeval *,
                        void *self);

    // StreamWriter::Server
    void write(const float *frames, size_t count, int64_t seek) override;
    void cork(bool corked) override;
    void askReport() override;
    void startWatch() override;

    void createStream();
    void askSink();
    void setFailed();
    void closeConnection();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_watch = nullptr; // while the stream runs
    // Read by the player thread without the lock, before each batch of requests.
    std::atomic<bool> m_failed = true;
    // Guarded by the main loop's lock, which the requests take too: libpulse runs its
    // callbacks on its own thread, and the stream may be written only under it. Its lead is
    // read without it.
    StreamWriter m_writer;
};

#endif
