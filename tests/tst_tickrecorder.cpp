#include "pcm.h"
#include "tickrecorder.h"

#include <QTest>

#include <cmath>

// The tick detector the end-to-end test and the benchmark count heard ticks with, on
// synthetic recordings whose tick starts are known to the sample.
class tst_TickRecorder : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryTickStart_data();
    void findsEveryTickStart();
};

namespace {

constexpr int Rate = Pcm::Rate;
// Full scale of 16-bit PCM: the noise and the tick are given in its steps.
constexpr double Full = 32767;

// 200 ms of a noise floor with a decaying 30 ms tick at each start; a tick started while
// another still sounds cuts it off, as the program's output does.
QByteArray recording(const QList<double> &startsMs, int noise)
{
    std::vector<float> pcm(Rate / 5, 0.0f);
    unsigned seed = 12345;
    for (float &sample : pcm) {
        seed = seed * 1103515245u + 12345u;
        sample = float(noise / Full * (double((seed >> 16) & 0x7fff) / 16383.5 - 1.0));
    }
    for (qsizetype k = 0; k < startsMs.size(); ++k) {
        const auto from = qsizetype(startsMs[k] * Rate / 1000);
        const auto to = std::min<qsizetype>({qsizetype(pcm.size()), from + Rate * 30 / 1000,
                                             k + 1 < startsMs.size()
                                                 ? qsizetype(startsMs[k + 1] * Rate / 1000)
                                                 : qsizetype(pcm.size())});
        for (qsizetype i = from; i < to; ++i) {
            const double t = double(i - from) / Rate;
            pcm[size_t(i)]
                += float(20000 / Full * std::exp(-t / 0.005) * std::sin(2 * M_PI * 3100 * t));
        }
    }
    return Pcm::fromFloats(pcm.data(), pcm.size());
}

} // namespace

void tst_TickRecorder::findsEveryTickStart_data()
{
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<int>("noise");
    QTest::newRow("clean ticks 50 ms apart") << QList<double>{10, 60, 110, 160} << 0;
    QTest::newRow("restarted before they fade") << QList<double>{10, 30, 50, 70, 90} << 0;
    QTest::newRow("two ticks 10 ms apart") << QList<double>{40, 50} << 0;
    QTest::newRow("silence") << QList<double>{} << 0;
    QTest::newRow("noise floor alone") << QList<double>{} << 400;
    QTest::newRow("ticks on a noise floor") << QList<double>{10, 60, 80} << 400;
}

void tst_TickRecorder::findsEveryTickStart()
{
    QFETCH(QList<double>, starts);
    QFETCH(int, noise);
    const QList<double> found = TickRecorder::onsets(recording(starts, noise), Rate);
    QCOMPARE(found.size(), starts.size());
    // Within a few samples of the true start: the first samples of a tick are still quiet.
    for (qsizetype k = 0; k < starts.size(); ++k)
        QVERIFY2(found[k] >= starts[k] && found[k] - starts[k] < 0.15,
                 qPrintable(
                     QStringLiteral("tick at %1 ms found at %2 ms").arg(starts[k]).arg(found[k])));
}

QTEST_APPLESS_MAIN(tst_TickRecorder)
#include "tst_tickrecorder.moc"
