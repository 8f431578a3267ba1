#ifndef WAYLANDDECORATIONS_H
#define WAYLANDDECORATIONS_H

// Asks the Wayland compositor of this session whether it decorates windows itself, that is
// whether it offers xdg-decoration (zxdg_decoration_manager_v1). A connection of its own, made
// and closed here, before any of Qt's.
class WaylandDecorations
{
public:
    // The display WAYLAND_DISPLAY names (or the default one); false when none can be reached.
    static bool offeredByCompositor();
};

#endif
