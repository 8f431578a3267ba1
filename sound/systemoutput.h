#ifndef SYSTEMOUTPUT_H
#define SYSTEMOUTPUT_H

// The sound server's stream the service plays through: one class per platform, with the same
// open, play, stop and failed.
#ifdef _WIN32
#include "wasapioutput.h"
using SystemOutput = WasapiOutput;
#else
#include "pulseoutput.h"
using SystemOutput = PulseOutput;
#endif

#endif
