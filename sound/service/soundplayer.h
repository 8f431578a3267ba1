#ifndef SOUNDPLAYER_H
#define SOUNDPLAYER_H

#include "soundrequest.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// What the sweep player (sweep_player/) asks of the sound: play a file's sound, or stop. Calls
// return at once and the sound plays in the background.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the file (a relative name is looked up in the current folder) from its start, as
    // soon as can be, cutting off a sound that still plays. A file that cannot be played gives
    // the alert sound.
    void play(const std::string &fileName) { playAt(fileName, {}); }
    // The same, heard at due (steady_clock, which is CLOCK_MONOTONIC), as exactly as the sound
    // server's clock lets it be placed. Asked for at least lead() ahead of due; one that can no
    // longer be placed at its time plays as soon as it can, up to 25 ms late, and is dropped
    // if later. It takes the place of those not yet started that were due from about then on.
    void playAt(const std::string &fileName, std::chrono::steady_clock::time_point due)
    {
        ask(SoundRequest::play(fileName, due));
    }
    // Takes back the sounds that can still change: those not started by the first frame the
    // output may still rewrite (PulseAudio: what the sink lets change; WASAPI: what is not
    // handed over yet). One that starts before that frame still plays.
    void stop() { ask(SoundRequest::stop()); }
    // Gets ready to play soon (loads, connects, starts the stream), so that lead() can tell.
    void prepare() { ask(SoundRequest::prepare()); }
    // Each of the above as the one request it is; returns at once.
    virtual void ask(SoundRequest request) = 0;

    // How soon after a request its sound can be heard at the earliest, on the sink it plays
    // on now: a sound is asked for that far ahead, and a first one due sooner is late.
    // Nothing while it cannot tell yet (after prepare() it soon can).
    virtual std::optional<std::chrono::nanoseconds> lead() const
    {
        return std::chrono::nanoseconds{};
    }
    // Calls ready, from any thread, when lead() can tell after it could not, and at once where
    // it already can. One at a time: another takes its place, and an empty one ends the calls;
    // once this returns, the one before is neither running nor to come.
    virtual void setReadyCallback(std::function<void()> ready)
    {
        if (ready && lead())
            ready();
    }
};

#endif
