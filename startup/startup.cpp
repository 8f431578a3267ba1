#include "startup.h"

#include "commandline.h"
#include "descriptorlimit.h"
#include "displayerror.h"
#include "platformchoice.h"

#include <QtGlobal>

namespace Startup {

std::optional<int> beforeApplication(int argc, char *argv[])
{
    if (const auto status = CommandLine::answer(argc, argv))
        return status;
    if (const auto status = PlatformChoice::choose(argc, argv))
        return status;
    DisplayError::reportInOneLine();
    // The program takes no text, so it needs no input method; loading one costs start-up time.
    qputenv("QT_IM_MODULE", "none");
    DescriptorLimit::drawWithoutSharedMemoryIfFew();
    return std::nullopt;
}

} // namespace Startup
