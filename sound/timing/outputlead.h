#ifndef OUTPUTLEAD_H
#define OUTPUTLEAD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

// The lead an output tells (SoundPlayer::lead()), by the one rule of both outputs: while the
// stream runs, what it needs ahead of what is heard; at rest, that and what a start takes;
// unknown until the stream was seen running on its sink. Set on the output's own threads, read
// from any without a lock, and told to whoever waits for it once it is known.
class OutputLead
{
public:
    using Lead = std::optional<std::chrono::nanoseconds>;

    // What a start takes beyond the lead of the running stream, unless an output knows better:
    // the request's round trip and the server's first report (0.2-0.6 ms more than the running
    // lead on PulseAudio's null sink, measured), with room to spare on a busy machine.
    static constexpr std::chrono::nanoseconds StartAllowance = std::chrono::milliseconds(10);

    explicit OutputLead(std::chrono::nanoseconds startAllowance = StartAllowance)
        : m_startAllowance(startAllowance)
    {
    }

    Lead get() const;
    // The stream runs, and needs lead.
    void running(std::chrono::nanoseconds lead);
    // The stream stopped; a start comes next.
    void resting();
    // On a sink not seen running yet (a new connection, a move): unknown while the stream is
    // stopped; a running one tells its new lead at its next report.
    void newSink(bool stopped);
    // No sound to wait for (no server, no device).
    void silent();
    // As SoundPlayer::setReadyCallback().
    void setReadyCallback(std::function<void()> ready);

private:
    void set(Lead lead);

    // A lead no sink has stands for one not known yet.
    static constexpr int64_t Unknown = std::numeric_limits<int64_t>::min();

    const std::chrono::nanoseconds m_startAllowance;
    std::atomic<int64_t> m_ns{Unknown};
    // The output's threads only.
    Lead m_running;
    // Held while the callback runs, so that the one who takes it back waits for it. Never the
    // output's own lock: the window sets it.
    std::mutex m_readyMutex;
    std::function<void()> m_ready;
};

#endif
