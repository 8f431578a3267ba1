#ifndef SYSTEMOUTPUT_H
#define SYSTEMOUTPUT_H

#include "soundservice.h"

#include <memory>

// The platform's sound server stream the service plays through: PulseAudio's on Linux,
// WASAPI's on Windows, chosen by the build.
namespace SystemOutput {

std::unique_ptr<SoundService::Output> make();

} // namespace SystemOutput

#endif
