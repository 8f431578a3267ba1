#ifndef SOUNDMODULE_H
#define SOUNDMODULE_H

// What the sound module offers the program, as plain C calls found with dlsym, so the program
// need not link the sound libraries.
struct SoundModuleCalls
{
    void (*start)(); // connects to the sound server, off the caller's thread
    void (*play)(const char *fileName, bool fallback);
    void (*stop)();
};

#define TAMAKAZU_SOUND_ENTRY "tamakazu_sound_calls"

extern "C" const SoundModuleCalls *tamakazu_sound_calls();

#endif
