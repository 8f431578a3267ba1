#include "mixformat.h"

namespace MixFormat {

bool takesFloatsAt(const WAVEFORMATEX &mix, int rate)
{
    if (mix.nSamplesPerSec != DWORD(rate) || mix.wBitsPerSample != 32)
        return false;
    if (mix.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return true;
    // The extension's fields are there only where the format says it has them.
    constexpr GUID floats{STATIC_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};
    return mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE
        && mix.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)
        && reinterpret_cast<const WAVEFORMATEXTENSIBLE &>(mix).SubFormat == floats;
}

} // namespace MixFormat
