#include "modulefile.h"

namespace ModuleFile {

// Windows' loader compares a DLL's sections with its file's size itself and refuses a truncated
// file (ERROR_BAD_EXE_FORMAT), which the module's loader then reports.
std::string damage(const char *)
{
    return {};
}

} // namespace ModuleFile
