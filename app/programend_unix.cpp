#include "programend.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ProgramEnd {

void leave(int status)
{
#if defined(__SANITIZE_ADDRESS__)
    // _exit skips the check LeakSanitizer makes at exit; a leak fails the run as it would there.
    if (__lsan_do_recoverable_leak_check() != 0)
        status = 23;
#endif
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace ProgramEnd
