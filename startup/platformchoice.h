#ifndef PLATFORMCHOICE_H
#define PLATFORMCHOICE_H

#include <QString>

#include <optional>

// The display platform the program starts on, chosen before the application object.
namespace PlatformChoice {

// The platform the user chose (QT_QPA_PLATFORM, or -platform, which wins); empty when none.
QString chosenByUser(int argc, char *argv[]);

// Chooses the platform unless the user chose one: on a Wayland desktop whose compositor
// decorates windows, Wayland, without Qt's own decorations; on another Wayland desktop with
// XWayland, X11, so the desktop draws the frame with the whole title and the window can centre
// itself. Returns the exit status when the chosen platform cannot be reached, nothing otherwise.
std::optional<int> choose(int argc, char *argv[]);

} // namespace PlatformChoice

#endif
