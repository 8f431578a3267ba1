#include "platformchoice.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PlatformChoice {

namespace {

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void globalRemove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener listener{global, globalRemove};

// Whether the Wayland compositor of this session decorates windows itself, that is whether it
// offers xdg-decoration (zxdg_decoration_manager_v1): asked on a connection of its own, made and
// closed here, before any of Qt's. False when no compositor can be reached.
bool compositorDecorates()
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

void chooseForDesktop()
{
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (!wayland)
        return;
    if (compositorDecorates()) {
        // The compositor draws the frame, so Qt needs none of its own; asking whether it could
        // draw one would load the EGL stack. X11 stays the way out where Wayland fails.
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
            qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

} // namespace

std::optional<int> choose(int argc, char *argv[])
{
    if (chosenByUser(argc, argv).isEmpty())
        chooseForDesktop();
    // The Wayland library would say so in its own words before Qt's; one line is enough.
    if (chosenByUser(argc, argv).startsWith(QLatin1String("wayland"))
        && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
        && !qEnvironmentVariable("WAYLAND_DISPLAY").startsWith(QLatin1Char('/'))) {
        std::fputs("tamakazu: cannot open a window: no Wayland display can be reached "
                   "without XDG_RUNTIME_DIR\n",
                   stderr);
        return 1;
    }
    return std::nullopt;
}

} // namespace PlatformChoice
