#ifndef REGULARFILE_H
#define REGULARFILE_H

#include "soundfile.h"

#include <cstdint>
#include <optional>
#include <string>

// The sound file reader's way to the file system: a regular file opened without ever blocking
// on a pipe or device put in its place, and read at offsets. Each platform has its own.
class RegularFile
{
public:
    // The regular, non-empty file at the path (UTF-8), or nothing for anything else.
    static std::optional<SoundFile::Identity> identify(const std::string &path);

    explicit RegularFile(const std::string &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // True when the path named a regular, non-empty file that could be opened.
    bool isOpen() const { return m_open; }
    const SoundFile::Identity &identity() const { return m_identity; }
    // The bytes read at the offset: 0 at the end, less than 0 on an error.
    std::int64_t readAt(char *buffer, std::int64_t bytes, std::int64_t offset);

private:
    std::intptr_t m_handle = -1;
    bool m_open = false;
    SoundFile::Identity m_identity;
};

#endif
