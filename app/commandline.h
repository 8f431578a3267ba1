#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <optional>

// The program's own command line (--help, --version) and the display platform it starts on.
// Both run before the application object, so neither needs a display.
namespace CommandLine {

// Answers --help and --version, ending the program there, and refuses what it does not know;
// Qt's own options pass.
// Then chooses the platform unless the user chose one: on a Wayland desktop whose compositor
// decorates windows, Wayland, without Qt's own decorations; on another Wayland desktop with
// XWayland, X11, so the desktop draws the frame with the whole title and the window can centre
// itself.
// Returns the exit status when the program should end here, nothing when it should go on.
std::optional<int> handle(int argc, char *argv[]);

} // namespace CommandLine

#endif
