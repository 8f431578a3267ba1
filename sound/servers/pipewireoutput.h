#ifndef PIPEWIREOUTPUT_H
#define PIPEWIREOUTPUT_H

#include "outputcore.h"
#include "soundservice.h"

#include <pipewire/stream.h>
#include <spa/utils/hook.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_thread_loop;
struct spa_dict;
struct spa_loop;

// One native PipeWire playback stream, where PipeWire serves the sound: the graph asks for a
// cycle's frames at a time, and each cycle's time report tells when the frames being handed
// over will be heard, so each tick is placed on its frame by PipeWire's own clock and nothing
// is handed over further ahead than the graph asks. The stream is inactive between sounds.
class PipeWireOutput : public SoundService::Output
{
public:
    using Clock = std::chrono::steady_clock;

    PipeWireOutput();
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput &) = delete;
    PipeWireOutput &operator=(const PipeWireOutput &) = delete;

    // Connects, and starts the stream once PipeWire has shown a sink of its own.
    void open() override;
    void play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due) override;
    // Takes back every sound not yet handed to the graph.
    void stop() override;
    bool failed() const override;
    void prepare() override;
    std::optional<std::chrono::nanoseconds> lead() const override;
    void setReadyCallback(std::function<void()> ready) override;

    // Whether a PipeWire daemon's socket is where its clients look for it: without one nothing
    // of PipeWire's is made (its loops alone take a dozen descriptors).
    static bool daemonThere();
    // After open(): whether PipeWire serves the sound here, told within the given time; not
    // where there is no daemon, or one without a sink of its own (as beside PulseAudio for
    // screen sharing), or none answers in time.
    bool servesSound(std::chrono::milliseconds wait);
    // PipeWire did not take the stream, or does not serve the sound: another output must play.
    bool refused() const { return m_refused; }

private:
    static void global(void *self, uint32_t id, uint32_t permissions, const char *type,
                       uint32_t version, const spa_dict *props);
    static void coreDone(void *self, uint32_t id, int seq);
    static void coreError(void *self, uint32_t id, int seq, int res, const char *message);
    static void stateChanged(void *self, pw_stream_state old, pw_stream_state state,
                             const char *error);
    static void process(void *self);
    static int deactivate(struct spa_loop *, bool, uint32_t, const void *, size_t, void *self);

    void createStream();
    void activate();
    void setFailed(bool refused);
    void closeConnection();

    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_daemon = nullptr; // the connection
    pw_registry *m_registry = nullptr;
    pw_stream *m_stream = nullptr;
    spa_hook m_coreListener{};
    spa_hook m_registryListener{};
    spa_hook m_streamListener{};
    int m_syncSeq = -1;
    int m_sinks = 0; // PipeWire's own audio sinks, as the registry shows them
    bool m_answered = false; // the registry has told them all
    bool m_streamed = false; // the stream has run once on this connection

    // Read without a lock.
    std::atomic<bool> m_failed = true;
    std::atomic<bool> m_refused = false;

    // Between the requests, under the loop's lock, and the graph's process calls on its
    // realtime thread: held for a request's or a cycle's work only. The lead is read without.
    std::mutex m_mutex;
    OutputCore m_core;
    bool m_active = false; // asked to run
    bool m_prepare = false;
};

#endif
