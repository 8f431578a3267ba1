#include "platformchoice.h"

namespace PlatformChoice {

// Windows has one platform, whatever a Linux host running the program under Wine has set.
std::optional<int> choose(int, char *[])
{
    return std::nullopt;
}

} // namespace PlatformChoice
