#include "programend.h"

#include <windows.h>

#include <cstdio>

namespace ProgramEnd {

void leave(int status)
{
    std::fflush(nullptr);
    // Not ExitProcess: it calls every DLL's detach under the loader's lock, which a sound thread
    // still loading the audio drivers may hold (Wine then waits for ever). Ending at once is
    // what the Linux build's _exit does.
    TerminateProcess(GetCurrentProcess(), UINT(status));
    for (;;)
        Sleep(INFINITE);
}

} // namespace ProgramEnd
