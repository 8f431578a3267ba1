#ifndef SOUNDFILE_H
#define SOUNDFILE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reads a sound file into the one format the output plays: mono float samples at 48 kHz.
namespace SoundFile {

constexpr int Rate = 48000;
// A tick that is restarted every 50 ms never needs more than this.
constexpr int MaxSeconds = 10;

using Samples = std::vector<float>;

// Which file stands at a path, to tell whether a cached decoding still holds.
struct Identity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const Identity &) const = default;
};

// The regular, non-empty file at the path, or nothing for a missing file, a directory, a pipe
// or a device. Never blocks on a pipe.
std::optional<Identity> identify(const std::string &path);

// Decodes the file; anything unreadable, empty or corrupt gives no samples.
Samples load(const std::string &path);

// The sound that plays in place of a file that cannot be played.
const Samples &alert();

} // namespace SoundFile

#endif
