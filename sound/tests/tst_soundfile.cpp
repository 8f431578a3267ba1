/*
 * Fills a temporary folder with good, damaged, oversized and non-file entries, then checks what
 * SoundFile makes of them. Qt Test runs initTestCase() once before the tests, and the data-driven
 * ones look up its entries by name through path(). The huge and the unreadable file are written by
 * their own tests, and the alert sound needs no file. Loaded sounds are judged by sample count and
 * range, not compared sample by sample.
 */
#include "hostilefiles.h"
#include "soundfile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A PCM wave file: 16-bit samples of a soft sine, or a header only when frames is 0.
QByteArray wave(int rate, int channels, int frames, quint32 claimedDataBytes = 0)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(i * 0.05));
        for (int c = 0; c < channels; ++c)
            data.append(reinterpret_cast<const char *>(&v), 2);
    }
    // A nonzero claim replaces the real size, so a header can promise samples that are not there;
    // 0 means the header tells the truth.
    const quint32 dataBytes = claimedDataBytes ? claimedDataBytes : quint32(data.size());
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // The header is 44 bytes, and the RIFF size leaves out its own first 8, hence 36. For 1440
    // mono frames the data is 2880 bytes, the RIFF size 2916 and the file 2924.
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) + u32(rate)
        + u32(rate * channels * 2) + u16(channels * 2) + u16(16) + "data" + u32(dataBytes) + data;
}

} // namespace

// Loading the tick sound must never hang or crash, whatever stands in the file's place.
class tst_SoundFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void load_data();
    void load();
    void hugeFileIsCutShort();
    void claimsAreCutAtTheBound_data();
    void claimsAreCutAtTheBound();
    void unreadableFile();
    void alertSound();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void tst_SoundFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QVERIFY returns from the lambda only: after a failed open the test is marked failed, but the
    // writes that follow still run. The file is closed, and so flushed, when the lambda ends.
    auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("tick48k.wav"), wave(48000, 1, 1440));
    write(QStringLiteral("stereo44k.wav"), wave(44100, 2, 4410));
    write(QStringLiteral("empty.wav"), QByteArray());
    write(QStringLiteral("noise.wav"), QByteArray(4096, '\x5a'));
    // 30 bytes end inside the format chunk, halfway through the byte rate field at offsets 28 to
    // 31.
    write(QStringLiteral("truncated.wav"), wave(48000, 1, 1440).left(30));
    write(QStringLiteral("nodata.wav"), wave(48000, 1, 0));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.wav")));
#ifndef Q_OS_WIN
    // Windows keeps its named pipes out of the file system's folders.
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.wav"))).constData(), 0600), 0);
#endif
    QVERIFY(HostileFiles::writeAll(m_dir.path()));
}

void tst_SoundFile::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<int>("samples");
    QTest::newRow("mono at the output rate") << "tick48k.wav" << true << 1440;
    // 4410 frames at 44100 Hz last 100 ms, which is 4800 samples at 48000 Hz; the two channels
    // become one and do not double the count.
    QTest::newRow("stereo at 44.1 kHz, mixed down and resampled")
        << "stereo44k.wav" << true << 4800;
    QTest::newRow("missing") << "missing.wav" << false << 0;
    QTest::newRow("empty") << "empty.wav" << false << 0;
    QTest::newRow("a folder") << "folder.wav" << false << 0;
#ifndef Q_OS_WIN
    QTest::newRow("a named pipe") << "pipe.wav" << false << 0;
#endif
    // From here on identify() is expected to succeed although nothing can be played: bad content
    // shows only as an empty result from load().
    QTest::newRow("not a sound") << "noise.wav" << true << 0;
    QTest::newRow("header cut off") << "truncated.wav" << true << 0;
    QTest::newRow("header without samples") << "nodata.wav" << true << 0;
}

void tst_SoundFile::load()
{
    QFETCH(QString, name);
    QFETCH(bool, identified);
    QFETCH(int, samples);
    const std::string file = QFile::encodeName(path(name)).toStdString();
    QCOMPARE(SoundFile::identify(file).has_value(), identified);
    QElapsedTimer clock;
    clock.start();
    const SoundFile::Samples loaded = SoundFile::load(file);
    QVERIFY(clock.elapsed() < 2000); // a pipe without a writer must not hang the open
    // The size is unsigned, so it is cast before subtracting; a shorter result would otherwise
    // wrap. Two samples of slack allow for rounding in the resampler.
    QVERIFY(std::abs(int(loaded.size()) - samples) <= 2);
    // A NaN fails this check too, since both comparisons are false for it.
    for (float s : loaded)
        QVERIFY(s >= -1.0f && s <= 1.0f);
}

void tst_SoundFile::hugeFileIsCutShort()
{
    // A valid header before 1 GiB of (sparse) samples: only the first seconds are decoded.
    const QString name = path(QStringLiteral("huge.wav"));
    const quint32 bytes = 1u << 30;
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With 0 frames only the 44-byte header is written, but it claims 1 GiB: at 96000 bytes a
    // second, about three hours of sound.
    file.write(wave(48000, 1, 0, bytes));
    // Growing the file to the claimed length makes the header true, and the added part reads as
    // zeros.
    QVERIFY(file.resize(44 + qint64(bytes)));
    file.close();
    const SoundFile::Samples loaded = SoundFile::load(QFile::encodeName(name).toStdString());
    QCOMPARE(int(loaded.size()), SoundFile::Rate * SoundFile::MaxSeconds);
}

void tst_SoundFile::claimsAreCutAtTheBound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("samples");
    const int bound = SoundFile::Rate * SoundFile::MaxSeconds;
    QTest::newRow("sparse wave, 64 channels at 768 kHz") << HostileFiles::SparseWave << bound;
    // Without codecs only the wave row above runs.
    if (!HostileFiles::withCodecs())
        return;
    QTest::newRow("Vorbis, 64 channels at 192 kHz") << HostileFiles::Vorbis64 << bound;
    QTest::newRow("FLAC, 8 channels at 655 kHz") << HostileFiles::Flac8 << bound;
    // Unlike the other rows this one stays under the bound, so all 3 seconds must come out.
    QTest::newRow("64 KB Vorbis tick of 3 s") << HostileFiles::BigVorbisTick << 3 * SoundFile::Rate;
}

void tst_SoundFile::claimsAreCutAtTheBound()
{
    // Mixed down and resampled block by block; what plays is the first ten seconds.
    QFETCH(QString, name);
    QFETCH(int, samples);
    const SoundFile::Samples loaded = SoundFile::load(QFile::encodeName(path(name)).toStdString());
    QVERIFY2(std::abs(int(loaded.size()) - samples) <= 2,
             qPrintable(QString::number(loaded.size())));
}

void tst_SoundFile::unreadableFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps who may read a file in its access list, which Qt does not set");
#else
    if (::geteuid() == 0)
        QSKIP("root reads every file");
#endif
    const QString name = path(QStringLiteral("locked.wav"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid 10 ms sound, so that an empty result comes from the permissions and not from the
    // content.
    file.write(wave(48000, 1, 480));
    file.close();
    // This replaces the whole permission set, leaving the owner write access but no read access.
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    QVERIFY(SoundFile::load(QFile::encodeName(name).toStdString()).empty());
}

void tst_SoundFile::alertSound()
{
    const SoundFile::Samples &alert = SoundFile::alert();
    // A twentieth of the rate is 50 ms of sound.
    QVERIFY(alert.size() > SoundFile::Rate / 20);
    float peak = 0;
    for (float s : alert)
        peak = std::max(peak, std::abs(s));
    // The lower limit rules out silence, the upper one samples beyond full scale.
    QVERIFY(peak > 0.1f && peak <= 1.0f);
}

QTEST_GUILESS_MAIN(tst_SoundFile)
#include "tst_soundfile.moc"
