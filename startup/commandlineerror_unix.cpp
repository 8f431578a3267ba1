/*
 * Prints the message to stderr in the local encoding.
 */
#include "commandlineerror.h"

#include <cstdio>

namespace CommandLineError {

void show(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace CommandLineError
