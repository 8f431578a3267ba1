#include "frameextents.h"

// On Windows Qt knows a window's frame before it shows (the system computes it from the
// window's styles), so there is nothing to ask for.
QMargins FrameExtents::announced(QWindow *)
{
    return {};
}
