#ifndef PROGRAMEND_H
#define PROGRAMEND_H

// How the program ends.
namespace ProgramEnd {

// Ends the process with the given status once the event loop has returned: output is flushed,
// and nothing waits for the sound threads or tears down what they may still use. A sanitizer
// build checks for leaks first, as a normal exit would.
[[noreturn]] void leave(int status);

} // namespace ProgramEnd

#endif
