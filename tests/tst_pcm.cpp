#include "pcm.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

// The recordings' PCM and the pitch analysis the end-to-end test tells the tick, the scheme's
// tone and the chime apart with, on synthetic recordings.
class tst_Pcm : public QObject
{
    Q_OBJECT

private slots:
    void powerIsAtThePitchPlayed_data();
    void powerIsAtThePitchPlayed();
    void samplesClippedAtFullScale();
};

namespace {

// The pitches the end-to-end test weighs: the scheme's tone, the chime's two notes, the tick's
// two partials.
const double Pitches[] = {500, 880, 1318.5, 2400, 3700};

// 40 ms of a tone at the given rate, faded in and out, amid 100 ms of silence on each side.
QByteArray tone(double hz, int rate)
{
    std::vector<float> samples(size_t(rate) * 240 / 1000, 0.0f);
    const size_t from = size_t(rate) / 10, length = size_t(rate) * 40 / 1000;
    for (size_t i = 0; i < length; ++i) {
        const double fade = std::sin(std::numbers::pi * double(i) / double(length));
        samples[from + i]
            = float(0.5 * fade * fade * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    }
    return Pcm::fromFloats(samples.data(), samples.size());
}

} // namespace

void tst_Pcm::powerIsAtThePitchPlayed_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("rate");
    for (const double hz : Pitches)
        QTest::addRow("%g Hz", hz) << hz << Pcm::Rate;
    QTest::newRow("880 Hz at 44.1 kHz") << 880.0 << 44100;
}

void tst_Pcm::powerIsAtThePitchPlayed()
{
    QFETCH(double, hz);
    QFETCH(int, rate);
    const QByteArray pcm = tone(hz, rate);
    double atPitches = 0;
    for (const double pitch : Pitches)
        atPitches += Pcm::power(pcm, pitch, rate);
    // A sine's power in a block of n samples is n/2 times its energy there (Parseval).
    double energy = 0;
    for (const qint16 sample : Pcm::samples(pcm))
        energy += double(sample) * sample;
    const double atHz = Pcm::power(pcm, hz, rate);
    const double ofEnergy = atHz / (rate / 100 / 2.0 * energy);
    const QString found = QStringLiteral("%1% of the pitches' power, %2% of the tone's energy")
                              .arg(100 * atHz / atPitches, 0, 'f', 1)
                              .arg(100 * ofEnergy, 0, 'f', 1);
    QVERIFY2(atHz > 0.95 * atPitches, qPrintable(found));
    QVERIFY2(ofEnergy > 0.9 && ofEnergy < 1.01, qPrintable(found));
}

void tst_Pcm::samplesClippedAtFullScale()
{
    const std::vector<float> in{0.0f, 0.5f, 1.0f, 1.5f, -1.0f, -2.0f};
    const QByteArray pcm = Pcm::fromFloats(in.data(), in.size());
    const std::span<const qint16> out = Pcm::samples(pcm);
    QCOMPARE(QList<qint16>(out.begin(), out.end()),
             (QList<qint16>{0, 16384, 32767, 32767, -32767, -32767}));
}

QTEST_APPLESS_MAIN(tst_Pcm)
#include "tst_pcm.moc"
