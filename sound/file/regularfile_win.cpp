/*
 * Opens, checks and reads sound files through the Win32 file calls. identify() and the constructor
 * both go through openShared() and identityOf(); the first closes its handle at once, the second
 * keeps it for readAt() and the destructor. The checks are made on the open handle, so they hold
 * for the file that is then read.
 */
#include "regularfile.h"

#include <windows.h>

#include <algorithm>

namespace {

std::wstring widened(const std::string &utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()),
                                      nullptr, 0);
    // An empty path and bytes that are not UTF-8 both end here; openShared() takes the empty
    // result as a refusal.
    if (n <= 0)
        return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(),
                        n);
    return wide;
}

// Opened for reading its attributes or its bytes, shared with every writer and deleter so that
// the file is never held against the user. A pipe's name opens without waiting; it is then
// refused as not a disk file.
HANDLE openShared(const std::string &path, DWORD access)
{
    const std::wstring wide = widened(path);
    if (wide.empty())
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<SoundFile::Identity> identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const std::int64_t size = (std::int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size <= 0)
        return std::nullopt;
    const std::uint64_t written = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32)
        | info.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts steps of 100 ns from 1601, hence the factor; the result serves to tell two
    // states of a file apart, not as a Unix time.
    return SoundFile::Identity{info.dwVolumeSerialNumber,
                               (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                               size, static_cast<long long>(written * 100)};
}

} // namespace

std::optional<SoundFile::Identity> RegularFile::identify(const std::string &path)
{
    // Attributes only: a folder opens with FILE_FLAG_BACKUP_SEMANTICS alone, so it fails here.
    const HANDLE file = openShared(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

RegularFile::RegularFile(const std::string &path)
{
    const HANDLE file = openShared(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Stored before the check, so the destructor closes a refused file too.
    m_handle = reinterpret_cast<std::intptr_t>(file);
    if (const auto identity = identityOf(file)) {
        m_identity = *identity;
        m_open = true;
    }
}

RegularFile::~RegularFile()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

std::int64_t RegularFile::readAt(char *buffer, std::int64_t bytes, std::int64_t offset)
{
    OVERLAPPED at{};
    // ReadFile() starts at this offset, split into halves: 0x100000002 gives Offset 2 and
    // OffsetHigh 1.
    at.Offset = DWORD(std::uint64_t(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<std::int64_t>(bytes, 1 << 30));
    // With an OVERLAPPED, a read at the end fails with ERROR_HANDLE_EOF, which becomes the 0 that
    // callers expect there.
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), buffer, want, &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}
