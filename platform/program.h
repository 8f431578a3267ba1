#ifndef PROGRAM_H
#define PROGRAM_H

// The end of the program.
namespace Program {

// Leaves the event loop at once with status 0: every window goes, no further handler runs.
void end();

} // namespace Program

#endif
