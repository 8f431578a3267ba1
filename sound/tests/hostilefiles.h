#ifndef HOSTILEFILES_H
#define HOSTILEFILES_H

#include <QString>
#include <QStringList>

// Small files that claim a great deal, made at test time (with libsndfile, and sparse files
// by truncation), so that nothing big is kept in the repository.
namespace HostileFiles {

// Ten seconds of silence in 64 channels at 192 kHz, Ogg Vorbis (some 20 KB).
inline const QString Vorbis64 = QStringLiteral("vorbis-64ch-192k.ogg");
// Ten seconds of silence in 8 channels at 655 kHz, FLAC (some 50 KB).
inline const QString Flac8 = QStringLiteral("flac-8ch-655k.flac");
// A 64-channel 8-bit wave at 768 kHz with ten seconds of sparse samples.
inline const QString SparseWave = QStringLiteral("sparse-64ch-768k.wav");
// The start of the Vorbis file above, then zeros up to 16 GiB (sparse).
inline const QString HugeOgg = QStringLiteral("sparse-16g.ogg");
// An ordinary tick that is slow to decode: 64 KB of stereo Vorbis noise bursts.
inline const QString BigVorbisTick = QStringLiteral("tick-64k.ogg");

// Whether the sound library reads and writes FLAC and Ogg Vorbis (the Windows build's reads
// neither: it is built without their libraries).
bool withCodecs();

// Writes every file above into the folder (the wave alone without the codecs); false when one
// could not be made.
bool writeAll(const QString &folder);

} // namespace HostileFiles

#endif
