/*
 * Turns a sound file into mono float samples at Rate. load() opens and decodes the file, averages
 * its channels in toMono() and converts the rate in resampled(). identify() gives the same
 * identity as load() without opening the file, so the two can be compared to notice a change.
 * alert() supplies a sound that needs no file.
 */
#include "soundfile.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace SoundFile {

namespace {

Identity identityOf(const struct stat &st)
{
    // The time is joined into nanoseconds: 2 s and 5 ns give 2000000005.
    return Identity{st.st_dev, st.st_ino, st.st_size,
                    static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

bool playableKind(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

Samples toMono(const std::vector<float> &interleaved, int channels)
{
    Samples mono(interleaved.size() / channels);
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[i * channels + c];
        const float v = sum / channels;
        // Float files can hold NaN, infinity or values beyond full scale; the first two become
        // silence and the rest are clamped.
        mono[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    return mono;
}

Samples resampled(const Samples &in, int fromRate)
{
    if (fromRate == Rate || in.empty())
        return in;
    const double ratio = static_cast<double>(Rate) / fromRate;
    // Rounded up with one frame to spare: 100 frames at half of Rate get room for 201. The resize
    // below trims to what was produced.
    Samples out(static_cast<size_t>(std::ceil(in.size() * ratio)) + 1);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
        return {};
    out.resize(data.output_frames_gen);
    return out;
}

} // namespace

std::optional<Identity> identify(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !playableKind(st))
        return std::nullopt;
    return identityOf(st);
}

// Without a usable file both parts stay empty; if only decoding fails, the identity is set and the
// samples are empty.
Loaded load(const std::string &path)
{
    Loaded result;
    // O_NONBLOCK: a pipe put in the file's place must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat st;
    // Checks the open descriptor, not the path, so the identity belongs to the very file that is
    // read.
    if (::fstat(fd, &st) != 0 || !playableKind(st)) {
        ::close(fd);
        return result;
    }
    result.identity = identityOf(st);

    SF_INFO info{};
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file)
        return result; // sf_open_fd has closed the descriptor
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000
        || info.samplerate > 768000 || info.frames <= 0) {
        sf_close(file);
        return result;
    }
    // Caps the memory needed, however long the file is.
    const sf_count_t wanted
        = std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(info.samplerate) * MaxSeconds);
    std::vector<float> interleaved(static_cast<size_t>(wanted) * info.channels);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), wanted);
    sf_close(file);
    if (got <= 0)
        return result;
    // The file may yield fewer frames than its header promises.
    interleaved.resize(static_cast<size_t>(got) * info.channels);
    result.samples = resampled(toMono(interleaved, info.channels), info.samplerate);
    return result;
}

const Samples &alert()
{
    // A soft two-note chime, built in so that it needs no file of its own.
    static const Samples chime = [] {
        constexpr double notes[] = {880.0, 1318.5};
        constexpr int noteLength = Rate * 9 / 100;
        Samples s(noteLength * 2);
        for (int n = 0; n < 2; ++n) {
            for (int i = 0; i < noteLength; ++i) {
                const double t = static_cast<double>(i) / Rate;
                // Rises from 0 to 1 over the first 2 ms, so that a note does not begin with a
                // click.
                const double attack = std::min(1.0, i / (0.002 * Rate));
                const double envelope = attack * std::exp(-t / 0.035);
                s[n * noteLength + i] = static_cast<float>(
                    0.35 * envelope * std::sin(2 * std::numbers::pi * notes[n] * t));
            }
        }
        return s;
    }();
    return chime;
}

} // namespace SoundFile
