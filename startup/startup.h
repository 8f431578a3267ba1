#ifndef STARTUP_H
#define STARTUP_H

#include <optional>

// What the program does before the application object exists, none of which needs a display:
// its own options, the display platform, and the settings Qt reads as it starts (its messages,
// no input method, drawing with few descriptors).
namespace Startup {

// Returns the exit status when the program should end here, nothing when it should go on.
std::optional<int> beforeApplication(int argc, char *argv[]);

} // namespace Startup

#endif
