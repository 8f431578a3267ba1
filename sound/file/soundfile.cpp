/*
 * Turns a sound file into mono floats at the output rate, at most ten seconds of them. load()
 * opens the path as a RegularFile, wraps it in a Reader through whose callbacks libsndfile reads,
 * averages the channels block by block and feeds each block to a Converter, which appends to the
 * result. The last block must be flagged as such, or the tail held in the resampler is lost. A
 * file refused at the start or a failing conversion gives an empty result; alert() needs no file
 * at all.
 */
#include "soundfile.h"

#include "regularfile.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace SoundFile {

namespace {

// Floats read from the file at a time, whatever its channel count: 256 KiB.
constexpr sf_count_t BlockSamples = 64 * 1024;
// 480000 samples, ten seconds of mono.
constexpr size_t MaxOutput = static_cast<size_t>(Rate) * MaxSeconds;

// The file as libsndfile sees it: read through a buffer, so that a slow file system costs a
// few calls and not one per header field, and never longer than MaxBytes.
class Reader
{
public:
    explicit Reader(RegularFile &file)
        : m_file(file), m_size(std::min<sf_count_t>(file.identity().size, MaxBytes))
    {
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The callbacks take the Reader as their user pointer, so load() must pass its address to
    // sf_open_virtual() along with this table.
    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO v{};
        v.get_filelen = [](void *self) { return static_cast<Reader *>(self)->m_size; };
        v.seek = [](sf_count_t offset, int whence, void *self) {
            return static_cast<Reader *>(self)->seek(offset, whence);
        };
        v.read = [](void *ptr, sf_count_t count, void *self) {
            return static_cast<Reader *>(self)->read(static_cast<char *>(ptr), count);
        };
        v.write = [](const void *, sf_count_t, void *) -> sf_count_t { return 0; };
        v.tell = [](void *self) { return static_cast<Reader *>(self)->m_position; };
        return v;
    }

private:
    sf_count_t seek(sf_count_t offset, int whence)
    {
        const sf_count_t base = whence == SEEK_CUR ? m_position : whence == SEEK_END ? m_size : 0;
        const sf_count_t to = base + offset;
        // The end itself is a valid place, where read() then gives 0; a refused seek leaves the
        // position as it was.
        if (to < 0 || to > m_size)
            return -1;
        m_position = to;
        return m_position;
    }

    // Serves the request from the buffer and refills it at the position as often as needed. With
    // 65536 bytes buffered from 0 and the position at 65530, a request for 10 copies 6, refills
    // from 65536 and copies 4. A failed refill ends in a short count.
    sf_count_t read(char *out, sf_count_t count)
    {
        sf_count_t done = 0;
        count = std::min(count, m_size - m_position);
        while (done < count) {
            const bool inBuffer
                = m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength;
            if (!inBuffer && !fill())
                break;
            const sf_count_t offset = m_position - m_bufferStart;
            const sf_count_t n = std::min(count - done, m_bufferLength - offset);
            std::memcpy(out + done, m_buffer + offset, static_cast<size_t>(n));
            done += n;
            m_position += n;
        }
        return done;
    }

    bool fill()
    {
        const std::int64_t got = m_file.readAt(m_buffer, sizeof m_buffer, m_position);
        if (got <= 0)
            return false;
        m_bufferStart = m_position;
        m_bufferLength = got;
        return true;
    }

    // Past this a file is cut: enough for ten seconds of any sane sound, and it keeps a sparse
    // many-gigabyte file from being scanned to its end.
    static constexpr sf_count_t MaxBytes = sf_count_t(1) << 30;

    RegularFile &m_file;
    sf_count_t m_size;
    sf_count_t m_position = 0;
    sf_count_t m_bufferStart = 0;
    sf_count_t m_bufferLength = 0;
    char m_buffer[64 * 1024];
};

struct CloseSndfile
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
struct DeleteResampler
{
    void operator()(SRC_STATE *state) const { src_delete(state); }
};

float clean(float v)
{
    // std::clamp would let a NaN through, so it is caught first and becomes silence.
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

// Mono at the output rate, fed block by block.
class Converter
{
public:
    explicit Converter(int fromRate, Samples &out) : m_ratio(double(Rate) / fromRate), m_out(out)
    {
        // Without a resampler, add() copies the samples as they are.
        if (fromRate == Rate)
            return;
        int error = 0;
        m_state.reset(src_new(SRC_SINC_FASTEST, 1, &error));
        m_failed = !m_state;
    }

    bool failed() const { return m_failed; }
    bool full() const { return m_out.size() >= MaxOutput; }

    void add(const float *mono, long frames, bool last)
    {
        if (!m_state) {
            m_out.insert(m_out.end(), mono,
                         mono + std::min<size_t>(frames, MaxOutput - m_out.size()));
            return;
        }
        SRC_DATA data{};
        data.src_ratio = m_ratio;
        data.data_in = mono;
        data.input_frames = frames;
        data.end_of_input = last ? 1 : 0;
        // The resampler holds back a few frames; on the last block it gives them out.
        for (;;) {
            const size_t room = MaxOutput - m_out.size();
            // Room for what this block should give and some to spare: 1024 frames from 44100 Hz
            // need about 1114, so 1370 are offered. The spare 256 also serves a final call with no
            // frames.
            m_block.resize(std::min<size_t>(room, static_cast<size_t>(frames * m_ratio) + 256));
            data.data_out = m_block.data();
            data.output_frames = static_cast<long>(m_block.size());
            if (m_block.empty() || src_process(m_state.get(), &data) != 0) {
                // An empty block means the output is full, which is no failure; only an error from
                // src_process() is.
                m_failed = m_failed || !m_block.empty();
                return;
            }
            std::transform(m_block.begin(), m_block.begin() + data.output_frames_gen,
                           std::back_inserter(m_out), clean);
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            // An ordinary block is done once its input is used up; the last one goes on until a
            // call yields nothing more.
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
                return;
        }
    }

private:
    double m_ratio;
    Samples &m_out;
    std::unique_ptr<SRC_STATE, DeleteResampler> m_state;
    std::vector<float> m_block;
    bool m_failed = false;
};

} // namespace

std::optional<Identity> identify(const std::string &path)
{
    return RegularFile::identify(path);
}

Samples load(const std::string &path)
{
    RegularFile regular(path);
    if (!regular.isOpen())
        return {};

    // Declared before the SNDFILE, so that sf_close() runs while the Reader and its file still
    // exist.
    Reader reader(regular);
    SF_VIRTUAL_IO io = Reader::io();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, CloseSndfile> file(sf_open_virtual(&io, SFM_READ, &info, &reader));
    if (!file || info.channels < 1 || info.channels > 64 || info.samplerate < 1000
        || info.samplerate > 768000 || info.frames <= 0)
        return {};

    // Only what plays is decoded, mixed down as it is read: the memory used never depends on
    // what the header claims.
    const sf_count_t wanted
        = std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(info.samplerate) * MaxSeconds);
    // The channel limit above keeps this above zero: 64 channels still give 1024 frames, stereo
    // 32768.
    const sf_count_t blockFrames = BlockSamples / info.channels;
    std::vector<float> block(static_cast<size_t>(blockFrames * info.channels));
    std::vector<float> mono(static_cast<size_t>(blockFrames));
    Samples out;
    out.reserve(std::min<size_t>(MaxOutput, wanted * (double(Rate) / info.samplerate) + 256));
    Converter converter(info.samplerate, out);
    sf_count_t read = 0;
    while (!converter.failed() && !converter.full() && read < wanted) {
        const sf_count_t got
            = sf_readf_float(file.get(), block.data(), std::min(blockFrames, wanted - read));
        if (got <= 0)
            break;
        read += got;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += block[i * info.channels + c];
            // The average, not the sum, so channels in step cannot push the mix past full scale.
            mono[i] = clean(sum / info.channels);
        }
        converter.add(mono.data(), static_cast<long>(got), read >= wanted);
    }
    // No block was flagged as the last here, so an empty one with the flag draws out what the
    // resampler holds.
    if (read > 0 && read < wanted && !converter.failed() && !converter.full())
        converter.add(mono.data(), 0, true); // the file ended before its header said
    if (converter.failed())
        return {};
    return out;
}

const Samples &alert()
{
    // A soft two-note chime, built in so that it needs no file of its own.
    static const Samples chime = [] {
        constexpr double notes[] = {880.0, 1318.5};
        // 4320 samples, 90 ms a note.
        constexpr int noteLength = Rate * 9 / 100;
        Samples s(noteLength * 2);
        for (int n = 0; n < 2; ++n) {
            for (int i = 0; i < noteLength; ++i) {
                const double t = static_cast<double>(i) / Rate;
                // Rises from 0 to 1 over the first 96 samples, 2 ms, to soften the onset; the
                // decay has brought the first note down to about 8 percent when the second begins.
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
