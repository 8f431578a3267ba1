/*
 * Checks that a mix format is accepted only when it holds 32-bit floats at 48 kHz. Each row of the
 * data function describes one format and the answer expected; the test function builds the Windows
 * structure from it and asks MixFormat::takesFloatsAt(). The rejected rows mostly differ from an
 * accepted one in a single property, so a failing row points to the check concerned.
 */
#include "mixformat.h"

#include <QTest>
#include <QUuid>

// Which of a device's own mix formats the output writes its floats in.
class tst_MixFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by the _data suffix and runs the test once for each row.
    void takesOnlyFloatsAtTheRate_data();
    void takesOnlyFloatsAtTheRate();
};

void tst_MixFormat::takesOnlyFloatsAtTheRate_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    // The extension's size, and its sample type (KSDATAFORMAT_SUBTYPE_...).
    QTest::addColumn<int>("extension");
    QTest::addColumn<QUuid>("subFormat");
    QTest::addColumn<bool>("taken");
    // The first group is the plain format tag, 3 for floats and 1 for PCM; the rest is the same in
    // both.
    const QUuid floats(QStringLiteral("00000003-0000-0010-8000-00aa00389b71"));
    const QUuid integers(QStringLiteral("00000001-0000-0010-8000-00aa00389b71"));
    // 22 bytes, the size an extensible format announces in cbSize.
    const int extended = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    QTest::newRow("float") << int(WAVE_FORMAT_IEEE_FLOAT) << 32 << 48000 << 0 << QUuid() << true;
    QTest::newRow("extensible float")
        << int(WAVE_FORMAT_EXTENSIBLE) << 32 << 48000 << extended << floats << true;
    QTest::newRow("extensible 32-bit integer")
        << int(WAVE_FORMAT_EXTENSIBLE) << 32 << 48000 << extended << integers << false;
    // The float subtype is still in the structure, but cbSize announces no extension, so it must
    // not count.
    QTest::newRow("extensible float without its extension")
        << int(WAVE_FORMAT_EXTENSIBLE) << 32 << 48000 << 0 << floats << false;
    QTest::newRow("16-bit PCM") << int(WAVE_FORMAT_PCM) << 16 << 48000 << 0 << QUuid() << false;
    QTest::newRow("float at 44.1 kHz")
        << int(WAVE_FORMAT_IEEE_FLOAT) << 32 << 44100 << 0 << QUuid() << false;
    QTest::newRow("extensible float at 44.1 kHz")
        << int(WAVE_FORMAT_EXTENSIBLE) << 32 << 44100 << extended << floats << false;
}

void tst_MixFormat::takesOnlyFloatsAtTheRate()
{
    QFETCH(int, tag);
    QFETCH(int, bits);
    QFETCH(int, rate);
    QFETCH(int, extension);
    QFETCH(QUuid, subFormat);
    QFETCH(bool, taken);
    // Stereo, as a device's mix format mostly is.
    WAVEFORMATEXTENSIBLE mix{};
    mix.Format.wFormatTag = WORD(tag);
    mix.Format.nChannels = 2;
    mix.Format.nSamplesPerSec = DWORD(rate);
    mix.Format.wBitsPerSample = WORD(bits);
    // For 32 bits this is 8 bytes a frame, and 384,000 bytes a second at 48 kHz.
    mix.Format.nBlockAlign = WORD(2 * bits / 8);
    mix.Format.nAvgBytesPerSec = DWORD(rate) * mix.Format.nBlockAlign;
    mix.Format.cbSize = WORD(extension);
    mix.Samples.wValidBitsPerSample = WORD(bits);
    mix.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    mix.SubFormat = subFormat;
    // Passes the header inside the full structure, so the memory behind it exists even in rows
    // with cbSize 0.
    QCOMPARE(MixFormat::takesFloatsAt(mix.Format, 48000), taken);
}

QTEST_APPLESS_MAIN(tst_MixFormat)
#include "tst_mixformat.moc"
