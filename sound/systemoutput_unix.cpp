/*
 * Hands the service a newly made PulseAudio output, owned by the caller.
 */
#include "systemoutput.h"

#include "pulseoutput.h"

std::unique_ptr<SoundService::Output> SystemOutput::make()
{
    return std::make_unique<PulseOutput>();
}
