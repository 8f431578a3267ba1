#include "mod1.h"

#include "soundservice.h"

namespace Mod1 {

int PlaySoundA(const char *pszSound, void *, unsigned fdwSound)
{
    SoundService &service = SoundService::instance();
    if (!pszSound) {
        service.stop();
        return 1;
    }
    service.play(pszSound, !(fdwSound & SND_NODEFAULT));
    return 1;
}

} // namespace Mod1
