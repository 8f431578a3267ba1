#include "waylanddecorations.h"

// Windows has no Wayland compositor to ask.
bool WaylandDecorations::offeredByCompositor()
{
    return false;
}
