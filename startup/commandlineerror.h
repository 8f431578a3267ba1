#ifndef COMMANDLINEERROR_H
#define COMMANDLINEERROR_H

#include <QString>

// Where a refused command line is told: stderr, or on Windows, where nobody reads the stderr of
// a program started without a console, a message box, as Qt answers --help and --version there.
namespace CommandLineError {

// The message, one line; the application's name titles a box.
void show(const QString &message);

} // namespace CommandLineError

#endif
