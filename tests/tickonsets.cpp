#include "tickrecorder.h"

#include <QFile>

#include <cstdio>

// Prints, one a line in milliseconds, where the ticks start in a recording of the sink's monitor
// (48 kHz mono 16-bit, on standard input): the scripted tests count ticks as the C++ ones do.
int main()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    for (double ms : TickRecorder::onsets(input.readAll()))
        std::printf("%.3f\n", ms);
    return 0;
}
