/*
 * Makes sound files that strain a reader: some are encoded through libsndfile from a sample
 * function, the others are a short head stretched with zeros by resizing the file. writeAll()
 * drives both ways and asks withCodecs() first, as only the wave can be made without the codecs.
 * The Vorbis file has to be written before the huge Ogg file, which borrows its first bytes.
 */
#include "hostilefiles.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <random>
#include <vector>

namespace HostileFiles {

namespace {

// Works in blocks, so memory does not grow with the length: ten seconds at 192 kHz are 1,920,000
// frames, written as 468 blocks of 4096 and a last one of 3072.
bool writeSound(const QString &path, int format, int rate, int channels, double seconds,
                double quality, float (*sample)(long frame, int rate))
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Has to come before the first frames, as the encoder is set up by then.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const long frames = long(rate * seconds);
    const long block = 4096;
    std::vector<float> buffer(size_t(block) * channels);
    for (long at = 0; at < frames; at += block) {
        const long n = std::min(block, frames - at);
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[size_t(i) * channels + c] = sample(at + i, rate);
        sf_writef_float(file, buffer.data(), n);
    }
    return sf_close(file) == 0;
}

float silence(long, int)
{
    return 0.0f;
}

// The fixed seed gives the same noise in each run. At 44.1 kHz the first 441 of every 2205 frames
// are noise, from -0.5 to just under 0.5.
float noiseBursts(long frame, int rate)
{
    static std::minstd_rand random(1);
    const bool on = (frame % (rate / 20)) < rate / 100; // 10 ms in every 50
    return on ? float(random() % 20000) / 20000.0f - 0.5f : 0.0f;
}

// The size must not be below the head's, or resizing would cut the head.
bool sparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

// The header takes 44 bytes; the RIFF size leaves out the first 8, hence 36 + dataBytes. Numbers
// are copied in the machine's byte order, which has to be little-endian as the format's is.
QByteArray waveHeader(int rate, int channels, int bits, quint32 dataBytes)
{
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    const int frameBytes = channels * bits / 8;
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) + u32(rate)
        + u32(rate * frameBytes) + u16(frameBytes) + u16(bits) + "data" + u32(dataBytes);
}

} // namespace

bool withCodecs()
{
    // The library lists only the formats it was built with.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO format{};
        // Goes in as an index and comes back as the format's code.
        format.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) == 0
            && format.format == SF_FORMAT_FLAC)
            return true;
    }
    return false;
}

bool writeAll(const QString &folder)
{
    const QDir dir(folder);
    // One byte for each 8-bit sample: 491,520,000 in all, which fits the header's 32-bit size.
    const quint32 tenSeconds = 768000u * 64u * 10u;
    if (!withCodecs())
        return sparse(dir.filePath(SparseWave), waveHeader(768000, 64, 8, tenSeconds),
                      44 + tenSeconds);
    const int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (!writeSound(dir.filePath(Vorbis64), vorbis, 192000, 64, 10, 0.0, silence)
        || !writeSound(dir.filePath(Flac8), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 655350, 8, 10, 0.0,
                       silence)
        || !writeSound(dir.filePath(BigVorbisTick), vorbis, 44100, 2, 3, 0.6, noiseBursts))
        return false;
    QFile ogg(dir.filePath(Vorbis64));
    return sparse(dir.filePath(SparseWave), waveHeader(768000, 64, 8, tenSeconds), 44 + tenSeconds)
        && ogg.open(QIODevice::ReadOnly)
        && sparse(dir.filePath(HugeOgg), ogg.read(8192), qint64(16) << 30);
}

} // namespace HostileFiles
