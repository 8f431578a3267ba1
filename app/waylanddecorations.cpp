#include "waylanddecorations.h"

#include <wayland-client.h>

#include <cstdlib>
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
    // Without a runtime folder only an absolute socket path can be reached; the library would
    // say so on stderr, and the program says it once in its own words.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const char *name = std::getenv("WAYLAND_DISPLAY");
    if ((!runtime || !*runtime) && (!name || *name != '/'))
        return false;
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
