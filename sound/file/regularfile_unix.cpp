/*
 * Uses POSIX calls to tell whether a path holds a regular file with content, and reads such a file
 * by offset. identify() looks only at the path, while the constructor checks the descriptor it has
 * already opened, so its answer holds for the very file that readAt() reads, even if the path is
 * replaced meanwhile.
 */
#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SoundFile::Identity identityOf(const struct stat &st)
{
    return SoundFile::Identity{
        std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

bool playableKind(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

std::optional<SoundFile::Identity> RegularFile::identify(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !playableKind(st))
        return std::nullopt;
    return identityOf(st);
}

RegularFile::RegularFile(const std::string &path)
{
    // O_NONBLOCK: a pipe put in the file's place must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // Stored before the checks, so the destructor closes the descriptor of a refused file too.
    m_handle = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !playableKind(st))
        return;
    m_identity = identityOf(st);
    m_open = true;
}

RegularFile::~RegularFile()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

std::int64_t RegularFile::readAt(char *buffer, std::int64_t bytes, std::int64_t offset)
{
    return ::pread(int(m_handle), buffer, size_t(bytes), off_t(offset));
}
