#include "descriptorlimit.h"

namespace DescriptorLimit {

// Windows draws Qt's windows through GDI, which needs no descriptors of the program's.
void drawWithoutSharedMemoryIfFew() { }

} // namespace DescriptorLimit
