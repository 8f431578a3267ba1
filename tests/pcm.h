#ifndef PCM_H
#define PCM_H

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <span>

// What the tests hear and analyse: 16-bit mono PCM at 48 kHz, as they record a sink's monitor.
namespace Pcm {

constexpr int Rate = 48000;

// Float samples of -1 to 1 (clipped beyond) as PCM.
QByteArray fromFloats(const float *samples, size_t count);
// The samples of PCM.
std::span<const qint16> samples(const QByteArray &pcm);
// The power at one frequency (Goertzel), summed over 10 ms blocks so that no sound is weighed
// by where it falls.
double power(const QByteArray &pcm, double hz, int rate = Rate);

} // namespace Pcm

#endif
