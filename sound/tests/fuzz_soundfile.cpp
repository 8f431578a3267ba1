// libFuzzer target for the sound file reader: every input is put in a file (in memory) and
// checked and loaded as the tick sound would be. Any crash, leak, sanitizer report, or memory
// beyond the limits ./dev passes (-rss_limit_mb, -malloc_limit_mb) is a finding; so is a
// decoding longer than the program plays or samples outside -1..1.
#include "soundfile.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("sound", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    SoundFile::identify(path);
    const SoundFile::Samples loaded = SoundFile::load(path);
    if (loaded.size() > size_t(SoundFile::Rate) * SoundFile::MaxSeconds)
        __builtin_trap();
    for (float s : loaded)
        if (!(s >= -1.0f && s <= 1.0f))
            __builtin_trap();
    ::close(fd);
    return 0;
}
