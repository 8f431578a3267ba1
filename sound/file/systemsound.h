#ifndef SYSTEMSOUND_H
#define SYSTEMSOUND_H

#include "soundfile.h"

// The system's default sound, played where the tick's file cannot be: on Windows the sound
// scheme's default sound; Linux desktops have no such sound, so there the built-in alert plays.
namespace SystemSound {

// Decoded as any sound file is; empty where the system names none or it cannot be played.
SoundFile::Samples defaultSound();

} // namespace SystemSound

#endif
