#include "soundmodule.h"

#include "soundservice.h"

extern "C" TAMAKAZU_SOUND_EXPORT SoundPlayer *tamakazu_sound_player()
{
    // Never destroyed: its threads may still be reading a file when the program ends, and the
    // end does not wait for them.
    static SoundService *service = new SoundService;
    return service;
}
