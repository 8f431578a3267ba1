#ifndef TICKSCHEDULE_H
#define TICKSCHEDULE_H

#include "streamclock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The sounds asked for and where they sit in a stream, frames counted from its first: the
// rules of what a newer request replaces, where a sound is placed by the stream's clock (late
// ones as soon as they can be, if not too late), and the mix the stream is written from. It
// knows no sound library: the output's writer feeds it the clock and writes what it renders.
class TickSchedule
{
public:
    using Clock = StreamClock::Clock;
    using Samples = std::vector<float>;

    // A sound that can no longer be at its frame plays this much late at most, at the first
    // frame that can still be changed; later than that it is dropped, so ticks never bunch.
    static constexpr auto MostLate = std::chrono::milliseconds(25);
    static constexpr int64_t None = INT64_MAX;
    static constexpr auto IdleTime = std::chrono::milliseconds(500);

    // Heard at due (Clock::time_point() for as soon as can be); in place of those not yet
    // started that were due from about then on.
    void ask(std::shared_ptr<const Samples> sound, Clock::time_point due);
    bool waiting() const { return !m_waiting.empty(); }

    // Places the sounds waiting, and moves the placed ones the clock now maps to other frames
    // (dropping those now too late), nothing before handedOver, the frames a device that takes
    // no rewrites already has. Returns the first frame whose mix changed, or None.
    int64_t place(const StreamClock &clock, Clock::time_point now, int64_t handedOver = 0);
    // Takes back every sound not started by first, the first frame that can still change (and
    // every waiting one). Returns the first frame whose mix changed, or None.
    int64_t takeBack(int64_t first);
    // The stream stalled (the server froze, the sink was suspended): the sounds placed from
    // heard on go back to waiting, to be placed again by the clock once it runs (or dropped,
    // if too late by then). Returns the first frame whose mix changed, or None.
    int64_t unplace(int64_t heard);
    // The stream moved to another sink: what is placed stays where it is (the old sink may
    // have taken it), only the sounds still waiting follow the new clock.
    void keepPlaced();
    // The stream stood still at frame (its sink suspended, its graph stopped) and plays on from
    // there much later: the sounds begun before it end there, as the rest would be heard late.
    void cutAt(int64_t frame);
    // Forgets the sounds wholly before first, which are not rendered again.
    void forgetBefore(int64_t first);
    // True once nothing waits and, by the clock, the stream has played IdleTime past the end of
    // the last sound and past since (where it last started): silence is kept playing that long
    // after a sound, so that ticks 50 ms apart share one running stream, and then the stream
    // stops, so the program causes no wake-ups at rest. By the clock, not by what was written:
    // after a freeze the server asks for all it missed at once.
    bool idle(const StreamClock &clock, Clock::time_point now, int64_t since) const;
    void clear();

    // The mix of frames [from, from + frames): each sound until its end or the next one's start.
    void render(int64_t from, size_t frames, float *out) const;

private:
    struct Tick
    {
        std::shared_ptr<const Samples> sound;
        Clock::time_point due;
        int64_t start = 0;
        bool kept = false; // not to be moved again
    };

    // The one rule of what a newer request takes the place of.
    static bool replaces(const Tick &newer, const Tick &older);
    // Where a sound due then starts, or None if too late; first is the first changeable frame.
    static int64_t frameFor(const StreamClock &clock, Clock::time_point due, int64_t first);
    void insert(Tick tick);

    std::vector<Tick> m_waiting; // asked for, not yet placed
    std::deque<Tick> m_placed; // by their starts; the ones before may still be playing
    int64_t m_busyUntil = 0;
};

#endif
