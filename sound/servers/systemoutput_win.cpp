/*
 * Makes the Windows output, which touches no device until open().
 */
#include "systemoutput.h"

#include "wasapioutput.h"

std::unique_ptr<SoundService::Output> SystemOutput::make()
{
    return std::make_unique<WasapiOutput>();
}
