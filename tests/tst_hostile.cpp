#include "hostilefiles.h"
#include "runningprogram.h"
#include "tickrecorder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// The built program with a hostile tick file in its working folder, a slow disk (the
// preloaded slow-file shim) or an address-space limit (prlimit): it lives, every tick sounds,
// and it ends at once.
class tst_Hostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void endsAtOnce_data();
    void endsAtOnce();
    void livesUnderAMemoryLimit_data();
    void livesUnderAMemoryLimit();
    void everyTickHeardOnASlowDisk_data();
    void everyTickHeardOnASlowDisk();

private:
    // Starts the program in a folder of its own whose tamakazu.wav is the file given.
    void start(const QString &file, const QString &slowCalls, int slowMs);
    void sweep();
    qint64 status(const char *field) const;

    QTemporaryDir m_files;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<RunningProgram> m_program;
    QImage m_emptyResult;
};

namespace {

using Closer = void (*)(RunningProgram &);

const Closer closers[] = {
    [](RunningProgram &p) { p.click(QStringLiteral("Command1")); },
    [](RunningProgram &p) { p.clickAt(p.menuItem(QStringLiteral("menu2"))); },
    [](RunningProgram &p) { p.key(QStringLiteral("alt+c")); },
    [](RunningProgram &p) { p.closeFrame(); },
};
enum { Button, MenuItem, AltC, CloseBox };

} // namespace

void tst_Hostile::initTestCase()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    QVERIFY(m_files.isValid());
    QVERIFY(HostileFiles::writeAll(m_files.path()));
    QVERIFY(
        QFile::copy(QStringLiteral(TAMAKAZU_TICK), m_files.filePath(QStringLiteral("tick.wav"))));
}

void tst_Hostile::cleanup()
{
    m_program.reset();
    m_folder.reset();
}

void tst_Hostile::start(const QString &file, const QString &slowCalls, int slowMs)
{
    m_folder = std::make_unique<QTemporaryDir>();
    const QString tick = m_folder->filePath(QStringLiteral("tamakazu.wav"));
    QVERIFY(QFile::link(m_files.filePath(file), tick));
    m_program = std::make_unique<RunningProgram>();
    m_program->setWorkingDirectory(m_folder->path());
    m_program->preload(QStringLiteral(TAMAKAZU_SLOWFILE));
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_SLOW_PATH"), tick);
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_SLOW_CALLS"), slowCalls);
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_SLOW_MS"), QString::number(slowMs));
    QVERIFY2(m_program->start(), "the program's window did not appear");
    QTest::qWait(500); // the first paint; nothing tells when it is done
    m_emptyResult
        = RunningProgram::screenshot().copy(m_program->onScreen(QStringLiteral("Label2")));
}

void tst_Hostile::sweep()
{
    const QRect result = m_program->onScreen(QStringLiteral("Label2"));
    // By its access key: xdotool's mousemove --sync waits for ever when the pointer is there.
    m_program->key(QStringLiteral("alt+s"));
    // START empties the result line; the end tick fills it.
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(result) == m_emptyResult, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(result) != m_emptyResult, 8000);
}

qint64 tst_Hostile::status(const char *field) const
{
    QFile file(QStringLiteral("/proc/%1/status").arg(m_program->processId()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

void tst_Hostile::endsAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("slowCalls");
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<int>("closer");
    const QString huge = HostileFiles::HugeOgg;
    QTest::newRow("CLOSE, decoding a 16 GB file") << huge << "" << 0 << int(Button);
    QTest::newRow("menu item, decoding a 16 GB file") << huge << "" << 0 << int(MenuItem);
    QTest::newRow("Alt+C, stat() hung for 8 s") << "tick.wav"
                                                << "stat" << 8000 << int(AltC);
    QTest::newRow("close box, stat() hung for 8 s") << "tick.wav"
                                                    << "stat" << 8000 << int(CloseBox);
    QTest::newRow("close box, read() hung for 8 s") << "tick.wav"
                                                    << "read" << 8000 << int(CloseBox);
}

void tst_Hostile::endsAtOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, slowCalls);
    QFETCH(int, slowMs);
    QFETCH(int, closer);
    start(file, slowCalls, slowMs);
    // A sweep sets the sound thread to work; at its end the file is still being read.
    sweep();
    QElapsedTimer clock;
    clock.start();
    closers[closer](*m_program);
    QCOMPARE(m_program->waitForExit(1000), 0);
    qInfo("ended %lld ms after the command", clock.elapsed());
}

void tst_Hostile::livesUnderAMemoryLimit_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("the program's own tick") << "tick.wav";
    QTest::newRow("Vorbis, 64 channels at 192 kHz") << HostileFiles::Vorbis64;
    QTest::newRow("FLAC, 8 channels at 655 kHz") << HostileFiles::Flac8;
    QTest::newRow("sparse wave, 64 channels at 768 kHz") << HostileFiles::SparseWave;
    QTest::newRow("sparse 16 GB file after an Ogg header") << HostileFiles::HugeOgg;
}

void tst_Hostile::livesUnderAMemoryLimit()
{
    QFETCH(QString, file);
    start(file, QString(), 0);
    const qint64 startKiB = status("VmSize:");
    const QString limit = QString::number((startKiB + 300 * 1024) * 1024);
    QCOMPARE(QProcess::execute(QStringLiteral("prlimit"),
                               {QStringLiteral("--pid"), QString::number(m_program->processId()),
                                QStringLiteral("--as=%1:%1").arg(limit)}),
             0);
    // The first sweep decodes the file, the second plays it.
    sweep();
    sweep();
    QVERIFY(m_program->running());
    qInfo("peak resident memory %lld KiB", status("VmHWM:"));
    m_program->key(QStringLiteral("alt+c"));
    QCOMPARE(m_program->waitForExit(1000), 0);
}

void tst_Hostile::everyTickHeardOnASlowDisk_data()
{
    QTest::addColumn<QString>("slowCalls");
    QTest::newRow("stat() takes 100 ms") << "stat";
    QTest::newRow("stat() and read() take 100 ms") << "stat,read";
}

void tst_Hostile::everyTickHeardOnASlowDisk()
{
    // The first sweep may begin with the alert, whose notes run into each other; from the
    // second on the file's own tick plays on every step.
    QFETCH(QString, slowCalls);
    start(QStringLiteral("tick.wav"), slowCalls, 100);
    sweep();
    QTest::qWait(400); // its last tick must not reach the next recording
    for (int s = 1; s < 3; ++s) {
        TickRecorder recorder;
        QVERIFY(recorder.start());
        sweep();
        QTest::qWait(400); // the last tick's sound is still on its way
        QCOMPARE(recorder.stop().size(), Sweep::Steps);
    }
}

QTEST_MAIN(tst_Hostile)
#include "tst_hostile.moc"
