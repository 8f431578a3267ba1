#ifndef PULSEOUTPUT_H
#define PULSEOUTPUT_H

#include "outputlead.h"
#include "soundservice.h"
#include "streamclock.h"
#include "tickschedule.h"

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

// The writer of one PulseAudio playback stream, opened once and kept: it feeds the stream's
// timing reports to its clock, and writes the stream from the schedule of sounds, again from
// the first frame that changed whenever a sound is asked for, taken back or moved. Between
// sounds the stream is corked, so the program causes no wake-ups at rest.
class PulseOutput : public SoundService::Output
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
    static void watch(pa_mainloop_api *api, pa_time_event *event, const struct timeval *,
                      void *self);

    void createStream();
    void askSink();
    void askReport();
    void takeReport();
    int64_t firstChangeable() const;
    void place();
    void rewrite(int64_t from);
    void overwrite(int64_t from);
    void takeBackUnheard();
    void stall();
    void watchFromNow();
    Clock::duration stallTime() const;
    void fill(size_t bytes);
    void setCorked(bool corked);
    void updateLead();
    void setFailed();
    void closeConnection();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_watch = nullptr; // while the stream runs
    // Read by the player thread without the lock, before each batch of requests.
    std::atomic<bool> m_failed = false;

    // Guarded by the main loop's lock, which the requests take too: libpulse runs its
    // callbacks on its own thread, and the stream may be written only under it. Frames of the
    // stream, counted from its first one; the stream's write index is always m_written.
    StreamClock m_clock;
    TickSchedule m_schedule;
    uint64_t m_written = 0;
    uint64_t m_reportedAt = 0; // m_written when a timing report was last asked for
    bool m_reportPending = false;
    bool m_corked = true;
    Clock::time_point m_startedAt; // when the uncork was asked for, or the stream moved
    int64_t m_uncorkedFrame = 0; // m_written then: it runs at least a while from there
    bool m_prepare = false; // to be uncorked once the stream is ready
    bool m_heldCorked = false; // until the sink it was suspended on wakes
    bool m_baselineAsked = false;
    double m_lastTaken = -1; // the server's read position at the last report
    double m_largestTake = 0; // the most it took between two reports on this sink
    double m_lastHeard = 0; // the frame heard at the last report that moved
    Clock::time_point m_lastMoveAt; // when the server last took from the stream
    // Set under the lock, read by the player's side without it.
    OutputLead m_lead;
};

#endif
