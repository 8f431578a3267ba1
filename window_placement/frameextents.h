#ifndef FRAMEEXTENTS_H
#define FRAMEEXTENTS_H

#include <QMargins>

class QWindow;

// Asks an X11 window manager, before a window is first shown, how wide the frame it will put
// round the window is (_NET_REQUEST_FRAME_EXTENTS), so the window can be placed frame and all
// before it appears rather than moved once it shows.
class FrameExtents
{
public:
    // The margins in the window's own units; none off X11, or where the window manager does not
    // answer such a request soon.
    static QMargins announced(QWindow *window);
};

#endif
