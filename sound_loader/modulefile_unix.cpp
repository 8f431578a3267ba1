/*
 * Tells, before a shared library is loaded, whether its file is visibly incomplete, and names the
 * folders to look under. damage() opens the file and check() compares what the ELF headers promise
 * with the real size; an empty string means nothing to report, other text is the reason.
 */
#include "modulefile.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ModuleFile {

namespace {

bool readAt(int fd, void *into, size_t bytes, off_t at)
{
    return pread(fd, into, bytes, at) == ssize_t(bytes);
}

std::string check(int fd)
{
    struct stat file
    {
    };
    if (fstat(fd, &file) != 0)
        return std::strerror(errno);
    const auto size = uint64_t(file.st_size);
    const std::string cut = "the file is cut short (" + std::to_string(size) + " bytes)";
    Elf64_Ehdr header{};
    // What is not 64-bit ELF, an empty file included, gets no complaint here: the loader's own
    // error then tells more.
    if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    if (header.e_phentsize != sizeof(Elf64_Phdr)
        || header.e_phoff + uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) > size)
        return cut;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), off_t(header.e_phoff)))
        return cut;
    for (const Elf64_Phdr &segment : segments) {
        // Testing the offset first keeps the subtraction from wrapping: with size 1000 and offset
        // 900, a p_filesz above 100 is cut.
        if (segment.p_type == PT_LOAD
            && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return cut;
    }
    return {};
}

} // namespace

std::string damage(const char *path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    std::string result = check(fd);
    close(fd);
    return result;
}

// Installed, the program is in bin/ beside lib/; in the build tree the module is beside it.
std::vector<std::string> programRoots()
{
    return {"..", "."};
}

} // namespace ModuleFile
