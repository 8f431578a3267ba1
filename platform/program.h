#ifndef PROGRAM_H
#define PROGRAM_H

// The start and the end of the program.
namespace Program {

// Call before the application object: without a display the program then says so in one line
// and exits with status 1, instead of Qt's page of plugin advice and an abort.
void reportMissingDisplay();

// Leaves the event loop at once with status 0: every window goes, no further handler runs.
void end();

// Ends the process with the given status once the event loop has returned: output is flushed,
// and nothing waits for the sound threads or tears down what they may still use.
[[noreturn]] void leave(int status);

} // namespace Program

#endif
