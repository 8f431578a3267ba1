#ifndef OUTPUTLEAD_H
#define OUTPUTLEAD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

// The lead an output tells (SoundPlayer::lead()): set on the output's own threads, read from
// any without a lock, and told to whoever waits for it once it is known.
class OutputLead
{
public:
    using Lead = std::optional<std::chrono::nanoseconds>;

    Lead get() const;
    void set(Lead lead);
    // As SoundPlayer::setReadyCallback().
    void setReadyCallback(std::function<void()> ready);

private:
    // A lead no sink has stands for one not known yet.
    static constexpr int64_t Unknown = std::numeric_limits<int64_t>::min();

    std::atomic<int64_t> m_ns{Unknown};
    // Held while the callback runs, so that the one who takes it back waits for it. Never the
    // output's own lock: the window sets it.
    std::mutex m_readyMutex;
    std::function<void()> m_ready;
};

#endif
