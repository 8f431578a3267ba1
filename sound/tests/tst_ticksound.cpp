#include "ticksound.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <atomic>

// The program's sound takes every request at once, whatever the file and with no sound server,
// while its module loads in the background.
class tst_TickSound : public QObject
{
    Q_OBJECT

private slots:
    void takesEveryName_data();
    void takesEveryName();
    void looksForItsModuleInItsOwnFolders();
    void tellsWhenItCanTell_data();
    void tellsWhenItCanTell();
    void cleanupTestCase();
};

void tst_TickSound::takesEveryName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("the tick") << QByteArray("tamakazu.wav");
    QTest::newRow("missing") << QByteArray("/nonexistent/tamakazu.wav");
    QTest::newRow("a folder") << QByteArray("/");
}

void tst_TickSound::takesEveryName()
{
    QFETCH(QByteArray, name);
    TickSound sound;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 44; ++i)
        sound.play(name.toStdString());
    sound.stop();
    sound.play(name.toStdString());
    QVERIFY(clock.elapsed() < 100);
}

void tst_TickSound::looksForItsModuleInItsOwnFolders()
{
#ifdef Q_OS_WIN
    // Beside the program only: the folder above a portable program's may be anyone's.
    const QString program = QStringLiteral("C:/Users/a/Downloads/tamakazu");
    const QStringList folders = {program + QStringLiteral("/lib/tamakazu/modules")};
#else
    // Installed (bin/../lib) first, then beside the program, as in the build tree.
    const QString program = QStringLiteral("/usr/bin");
    const QStringList folders = {QStringLiteral("/usr/lib/tamakazu/modules"),
                                 QStringLiteral("/usr/bin/lib/tamakazu/modules")};
#endif
    QStringList found;
    for (const QString &file : TickSound::moduleFiles(program))
        found.append(QFileInfo(file).path());
    QCOMPARE(found, folders);
}

void tst_TickSound::tellsWhenItCanTell_data()
{
    QTest::addColumn<QString>("moduleFolder");
    QTest::newRow("no module") << QStringLiteral("/nonexistent");
    QTest::newRow("the module, no sound server") << QStringLiteral(TAMAKAZU_MODULE_FOLDER);
}

void tst_TickSound::tellsWhenItCanTell()
{
    QFETCH(QString, moduleFolder);
    TickSound sound(moduleFolder);
    QVERIFY(!sound.lead()); // nothing loaded yet
    std::atomic<int> told = 0;
    sound.setReadyCallback([&] { ++told; });
    sound.prepare();
    QTRY_COMPARE_WITH_TIMEOUT(told.load(), 1, 10000);
    QVERIFY(sound.lead());
    // Told once, and no more once taken back.
    sound.setReadyCallback({});
    QTest::qWait(100);
    QCOMPARE(told.load(), 1);
}

void tst_TickSound::cleanupTestCase()
{
#ifdef Q_OS_WIN
    // The test's own end is a normal exit, which under Wine waits for ever for a thread that is
    // still loading the audio drivers; the program itself ends without it (ProgramEnd).
    QTest::qWait(3000);
#endif
}

QTEST_GUILESS_MAIN(tst_TickSound)
#include "tst_ticksound.moc"
