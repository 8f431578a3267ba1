// Preloaded into the program by leakcheck.sh: leaks a block of a size no one else allocates, so
// the leak report after the program's own end must name it.
#include <cstdlib>

namespace {

void *volatile planted = nullptr;

__attribute__((constructor)) void plant()
{
    planted = std::malloc(12345);
    planted = nullptr;
}

} // namespace
