#ifndef MIXFORMAT_H
#define MIXFORMAT_H

#include <windows.h>

#include <mmreg.h>

// What WasapiOutput asks of a device's own mix format (Windows only), taken where the device
// refuses mono floats at the output rate: the stream then writes its floats in the mix format's
// channels, as they are, so the format must be 32-bit floats at that rate.
namespace MixFormat {

// True for 32-bit floats at the rate: WAVE_FORMAT_IEEE_FLOAT, or WAVE_FORMAT_EXTENSIBLE whose
// SubFormat is KSDATAFORMAT_SUBTYPE_IEEE_FLOAT (not integer samples of the same size).
bool takesFloatsAt(const WAVEFORMATEX &mix, int rate);

} // namespace MixFormat

#endif
