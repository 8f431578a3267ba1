#include "descriptorlimit.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/resource.h>

namespace DescriptorLimit {

namespace {

// Below this many the program's own (some 16 with the sound and a screen reader) may fill the
// table.
constexpr rlim_t Few = 64;

} // namespace

void drawWithoutSharedMemoryIfFew()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < Few
        && !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace DescriptorLimit
