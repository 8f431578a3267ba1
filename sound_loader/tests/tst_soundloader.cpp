#include "soundloader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>

namespace {

// The held module's own calls (heldmodule.cpp).
struct HeldModule
{
    explicit HeldModule(QLibrary &library)
        : hold(reinterpret_cast<void (*)()>(library.resolve("held_module_hold")))
        , letIn(reinterpret_cast<void (*)()>(library.resolve("held_module_let_in")))
        , handedInto(reinterpret_cast<void (*)(char *, int)>(library.resolve("held_module_handed")))
    {
    }
    QByteArray handed() const
    {
        char text[1024];
        handedInto(text, sizeof text);
        return text;
    }

    void (*hold)();
    void (*letIn)();
    void (*handedInto)(char *, int);
};

// "play NAME", "stop" or "prepare".
void ask(SoundPlayer &sound, const QByteArray &request)
{
    if (request.startsWith("play "))
        sound.play(request.mid(5).toStdString());
    else if (request == "stop")
        sound.stop();
    else
        sound.prepare();
}

// A folder with the sound module cut to the given size (whole for 0), or none for a negative one.
QString moduleCopy(const QTemporaryDir &folder, qint64 bytes)
{
    const QString module = QStringLiteral(TAMAKAZU_MODULE);
    const QString copy = QDir(folder.path()).filePath(QFileInfo(module).fileName());
    if (bytes >= 0 && QFile::copy(module, copy))
        QFile::resize(copy, bytes > 0 ? bytes : QFileInfo(module).size());
    return folder.path();
}

} // namespace

// The program's sound: finds its module in the program's own folders, hands it every request in
// the order made, those made while it loads too, and tells when the sound can tell its lead.
class tst_SoundLoader : public QObject
{
    Q_OBJECT

private slots:
    void handsOnInOrder_data();
    void handsOnInOrder();
    void looksForItsModuleInItsOwnFolders();
    void tellsWhenItCanTell_data();
    void tellsWhenItCanTell();
    void cleanup();
    void cleanupTestCase();
};

void tst_SoundLoader::handsOnInOrder_data()
{
    QTest::addColumn<QByteArrayList>("whileLoading");
    QTest::addColumn<QByteArray>("handed");
    QTest::newRow("plays") << QByteArrayList{"play a.wav", "play b.wav"}
                           << QByteArray("play a.wav;play b.wav;");
    QTest::newRow("a stop drops those before it")
        << QByteArrayList{"play a.wav", "stop", "play b.wav"} << QByteArray("stop;play b.wav;");
    QTest::newRow("a play of no name is a play")
        << QByteArrayList{"play ", "play a.wav"} << QByteArray("play ;play a.wav;");
    QTest::newRow("prepare") << QByteArrayList{"prepare", "play a.wav"}
                             << QByteArray("prepare;play a.wav;");
}

void tst_SoundLoader::handsOnInOrder()
{
    QFETCH(QByteArrayList, whileLoading);
    QFETCH(QByteArray, handed);
    QLibrary library(QStringLiteral(TAMAKAZU_HELD_MODULE));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const HeldModule module(library);
    module.hold();
    SoundLoader sound(QFileInfo(library.fileName()).path());
    for (const QByteArray &request : whileLoading)
        ask(sound, request);
    QTest::qWait(50);
    QCOMPARE(module.handed(), QByteArray()); // still loading
    module.letIn();
    // Made as the module comes in: after every one that waited.
    ask(sound, "play last.wav");
    QTRY_COMPARE(module.handed(), handed + "play last.wav;");
}

void tst_SoundLoader::looksForItsModuleInItsOwnFolders()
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
    for (const QString &file : SoundLoader::moduleFiles(program))
        found.append(QFileInfo(file).path());
    QCOMPARE(found, folders);
}

void tst_SoundLoader::tellsWhenItCanTell_data()
{
    QTest::addColumn<qint64>("moduleBytes"); // the module cut to that size; whole for 0, none below
    QTest::addColumn<QByteArray>("failCall"); // made to fail by the preloaded shim
    QTest::newRow("no module") << qint64(-1) << QByteArray();
    // Inside its first segment, with the headers whole: a broken install.
    QTest::newRow("the module cut short") << qint64(8192) << QByteArray();
#ifndef Q_OS_WIN
    QTest::newRow("no thread to load it on") << qint64(0) << QByteArray("pthread_create");
#endif
    QTest::newRow("the module, no sound server") << qint64(0) << QByteArray();
}

void tst_SoundLoader::tellsWhenItCanTell()
{
    QFETCH(qint64, moduleBytes);
    QFETCH(QByteArray, failCall);
    const QTemporaryDir folder;
    SoundLoader sound(moduleCopy(folder, moduleBytes));
    qputenv("TAMAKAZU_FAIL_CALL", failCall);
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
    // Once it has ended, the load keeps nothing: sweep after sweep of a silent program.
    for (int i = 0; i < 10000; ++i)
        sound.playAt("tamakazu.wav", std::chrono::steady_clock::now());
    QCOMPARE(sound.waiting(), size_t(0));
}

void tst_SoundLoader::cleanup()
{
    qunsetenv("TAMAKAZU_FAIL_CALL");
}

void tst_SoundLoader::cleanupTestCase()
{
#ifdef Q_OS_WIN
    // The test's own end is a normal exit, which under Wine waits for ever for a thread that is
    // still loading the audio drivers; the program itself ends without it (ProgramEnd).
    QTest::qWait(3000);
#endif
}

QTEST_GUILESS_MAIN(tst_SoundLoader)
#include "tst_soundloader.moc"
