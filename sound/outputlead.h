#ifndef OUTPUTLEAD_H
#define OUTPUTLEAD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

// The lead an output tells (SoundPlayer::lead()): set on the output's own threads, read from
// any without a lock.
class OutputLead
{
public:
    using Lead = std::optional<std::chrono::nanoseconds>;

    Lead get() const;
    void set(Lead lead);

private:
    // A lead no sink has stands for one not known yet.
    static constexpr int64_t Unknown = std::numeric_limits<int64_t>::min();

    std::atomic<int64_t> m_ns{Unknown};
};

#endif
