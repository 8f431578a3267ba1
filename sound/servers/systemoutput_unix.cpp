/*
 * Makes the output that picks PipeWire or PulseAudio at open().
 */
#include "systemoutput.h"

#include "serverchoice.h"

std::unique_ptr<SoundService::Output> SystemOutput::make()
{
    return std::make_unique<ServerChoice>();
}
