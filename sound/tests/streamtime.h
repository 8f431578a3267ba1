#ifndef STREAMTIME_H
#define STREAMTIME_H

#include "streamclock.h"

#include <chrono>

// The tests' streams: 48 kHz, moments given in ms from an origin far from the clock's epoch, so
// that none is the default time point, which means "as soon as can be".
namespace StreamTime {

using Clock = StreamClock::Clock;

constexpr int Rate = 48000;
constexpr double FrameMs = 1000.0 / Rate;

inline Clock::time_point at(double ms)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(1e6 + ms)));
}

inline double msOf(Clock::time_point time)
{
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count() - 1e6;
}

} // namespace StreamTime

#endif
