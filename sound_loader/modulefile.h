#ifndef MODULEFILE_H
#define MODULEFILE_H

#include <string>
#include <vector>

// Checks a module's file before the dynamic loader maps it. The loader maps each segment the
// file names without comparing it with the file's size, so a truncated file (a broken install)
// ends the process with SIGBUS at the first page read past its end.
namespace ModuleFile {

// Empty when every segment to be loaded lies within the file; otherwise what is wrong with it.
// A file that is not a 64-bit ELF file is left to the loader to refuse.
std::string damage(const char *path);

// The folders, from the program's own, that may hold its module's folder, in the order looked in.
std::vector<std::string> programRoots();

} // namespace ModuleFile

#endif
