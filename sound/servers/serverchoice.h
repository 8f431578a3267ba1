#ifndef SERVERCHOICE_H
#define SERVERCHOICE_H

#include "soundservice.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PipeWireOutput;
class PulseOutput;

// The stream of whichever server serves the sound: PipeWire's own where PipeWire does (its
// registry shows a sink of its own), PulseAudio's protocol where PulseAudio does, or where
// PipeWire's stream cannot start. Chosen at each open(), and again, on the player thread, when
// PipeWire refuses the stream it took first.
class ServerChoice : public SoundService::Output
{
public:
    ServerChoice();
    ~ServerChoice() override;

    void open() override;
    void play(std::shared_ptr<const SoundFile::Samples> sound,
              std::chrono::steady_clock::time_point due) override;
    void stop() override;
    bool failed() const override;
    void prepare() override;
    std::optional<std::chrono::nanoseconds> lead() const override;
    void setReadyCallback(std::function<void()> ready) override;

private:
    void choosePulse();
    void choose(SoundService::Output *output);
    // The player thread's calls: PulseAudio's from the first one after a refusal.
    SoundService::Output &chosen();

    std::unique_ptr<PipeWireOutput> m_pipeWire; // made once, while it is not refused
    std::unique_ptr<PulseOutput> m_pulse; // made once it is chosen
    bool m_pipeWireRefused = false;
    // Set on the player thread, which reads it without the lock; the others read it under the
    // lock, which is also held while an output is let go.
    std::atomic<SoundService::Output *> m_chosen = nullptr;
    mutable std::mutex m_mutex;
    std::function<void()> m_ready;
};

#endif
