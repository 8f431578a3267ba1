/*
 * Gives the program a table of three plain functions, each of which goes to the one object that
 * SoundService::instance() returns.
 */
#include "soundmodule.h"

#include "soundservice.h"

namespace {

void start()
{
    SoundService::instance();
}

void play(const char *fileName, bool fallback)
{
    SoundService::instance().play(fileName, fallback);
}

void stop()
{
    SoundService::instance().stop();
}

const SoundModuleCalls calls{&start, &play, &stop};

} // namespace

extern "C" __attribute__((visibility("default"))) const SoundModuleCalls *tamakazu_sound_calls()
{
    return &calls;
}
