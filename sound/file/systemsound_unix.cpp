/*
 * Finds no system default sound: defaultSound() always gives no samples.
 */
#include "systemsound.h"

namespace SystemSound {

SoundFile::Samples defaultSound()
{
    return {};
}

} // namespace SystemSound
