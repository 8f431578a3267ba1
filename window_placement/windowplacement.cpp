/*
 * Centres windows through a self-removing event filter.
 */
#include "windowplacement.h"

#include "frameplacer.h"

namespace WindowPlacement {

void centreOnScreen(QWidget *window)
{
    // Parented to the window, which frees it if never shown.
    new FramePlacer(window);
}

} // namespace WindowPlacement
