#ifndef SOUNDPLAYER_H
#define SOUNDPLAYER_H

#include <string>

// What the windows ask of the sound: play a file's sound, or stop. Calls return at once and the
// sound plays in the background.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the file (a relative name is looked up in the current folder) from its start,
    // cutting off a sound that still plays. A file that cannot be played gives the alert sound.
    virtual void play(const std::string &fileName) = 0;
    virtual void stop() = 0;
};

#endif
