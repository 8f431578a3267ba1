#ifndef DISPLAYERROR_H
#define DISPLAYERROR_H

// How the program says it has no display.
namespace DisplayError {

// Call before the application object: without a display the program then says so in one line
// and exits with status 1, instead of Qt's page of plugin advice and an abort.
void reportInOneLine();

} // namespace DisplayError

#endif
