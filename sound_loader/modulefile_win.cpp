#include "modulefile.h"

namespace ModuleFile {

// Windows' loader compares a DLL's sections with its file's size itself and refuses a truncated
// file (ERROR_BAD_EXE_FORMAT), which the module's loader then reports.
std::string damage(const char *)
{
    return {};
}

// A Windows program's folder holds all it loads: the folder above it (a user's Downloads, for
// the zip) is not looked in, so that no library put there is loaded.
std::vector<std::string> programRoots()
{
    return {"."};
}

} // namespace ModuleFile
