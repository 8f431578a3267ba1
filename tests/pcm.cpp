/*
 * Turns float samples into 16-bit PCM, views PCM bytes as samples, and measures the power at one
 * frequency.
 */
#include "pcm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pcm {

QByteArray fromFloats(const float *samples, size_t count)
{
    QByteArray pcm(qsizetype(count * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    // Scaling by 32767 keeps both ends in range: 1 gives 32767 and -1 gives -32767.
    for (size_t i = 0; i < count; ++i)
        out[i] = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
    return pcm;
}

std::span<const qint16> samples(const QByteArray &pcm)
{
    return {reinterpret_cast<const qint16 *>(pcm.constData()), size_t(pcm.size() / 2)};
}

double power(const QByteArray &pcm, double hz, int rate)
{
    const std::span<const qint16> all = samples(pcm);
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    const size_t block = size_t(rate / 100);
    double total = 0, s1 = 0, s2 = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const double s0 = all[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        // At 48000 Hz a block is 480 samples. The filter state restarts after each, and a shorter
        // remainder at the end adds nothing.
        if (i % block == block - 1) {
            total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            s1 = s2 = 0;
        }
    }
    return total;
}

} // namespace Pcm
