#ifndef SOUNDPLAYER_H
#define SOUNDPLAYER_H

#include <chrono>
#include <string>

// What the windows ask of the sound: play a file's sound, or stop. Calls return at once and the
// sound plays in the background.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the file (a relative name is looked up in the current folder) from its start, as
    // soon as can be, cutting off a sound that still plays. A file that cannot be played gives
    // the alert sound.
    void play(const std::string &fileName) { playAt(fileName, {}); }
    // The same, heard at due (steady_clock, which is CLOCK_MONOTONIC), as exactly as the sound
    // server's clock lets it be placed; asked for ahead of time, and dropped if it cannot be on
    // time. It takes the place of one not yet started that was due from about then on.
    virtual void playAt(const std::string &fileName, std::chrono::steady_clock::time_point due) = 0;
    // Takes back the sounds not yet started.
    virtual void stop() = 0;
};

#endif
