#ifndef SOUNDMODULE_H
#define SOUNDMODULE_H

class SoundPlayer;

// The sound module's one entry, found by name once the module is loaded, so the program need not
// link the sound libraries. It gives the module's player, which lives as long as the process.
#define TAMAKAZU_SOUND_ENTRY "tamakazu_sound_player"

#include "tamakazu_sound_export.h"

extern "C" SoundPlayer *tamakazu_sound_player();

#endif
