#include "waylanddecorations.h"

#include <wayland-client.h>

#include <cstring>

namespace {

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void globalRemove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener listener{global, globalRemove};

} // namespace

bool WaylandDecorations::offeredByCompositor()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    // One round trip brings every global the compositor announces.
    if (wl_display_roundtrip(display) < 0)
        offered = false;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}
