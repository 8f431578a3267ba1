#include "mainwindow.h"
#include "systemrandomsource.h"
#include "windowprobe.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// Bytes the program has allocated and not freed.
qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

// The process's resident memory, for the record: pages come and go with the allocator's own
// choices, so the check is on the heap.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
} // namespace

// Ten thousand draws and sweeps through the window's own handlers, in one process: every result
// is a valid draw, the heap grows by little over the first thousand (what the session keeps of
// its draws among it) and stays flat after. Under the sanitizer build any leak fails the run.
class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void tenThousandSweeps();
};

void tst_Soak::tenThousandSweeps()
{
    constexpr int Sweeps = 10000;
    constexpr int WarmUp = 1000;
    long sounds = 0;
    WindowProbe::FakeSound sound;
    MainWindow window(std::make_unique<SystemRandomSource>(), sound);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *result = WindowProbe::resultLine(window);
    const QRegularExpression shape(QStringLiteral("^\\d\\d(  \\d\\d){5}$"));

    qint64 afterFirst = 0, residentAfterFirst = 0, afterWarmUp = 0, residentAfterWarmUp = 0;
    for (int sweep = 1; sweep <= Sweeps; ++sweep) {
        window.start();
        WindowProbe::sweep(window);
        // Counted and let go, so the record does not grow the heap it measures.
        sounds += sound.calls.size();
        sound.calls.clear();
        QCoreApplication::processEvents(); // paints, as the event loop would between sweeps

        const QString text = result->text();
        QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        const QStringList numbers = text.split(QStringLiteral("  "));
        for (int i = 0; i < Draw::Count; ++i) {
            const int n = numbers[i].toInt();
            QVERIFY(n >= Draw::Lowest && n <= Draw::Highest);
            if (i > 0)
                QVERIFY(numbers[i - 1].toInt() < n);
        }
        QCOMPARE(window.sweep().nextStep(), 0);
        if (sweep == 1) {
            afterFirst = liveHeapBytes();
            residentAfterFirst = residentBytes();
        }
        if (sweep == WarmUp) {
            afterWarmUp = liveHeapBytes();
            residentAfterWarmUp = residentBytes();
        }
    }
    const qint64 growth = liveHeapBytes() - afterWarmUp;
    qInfo("live heap after 1 sweep: %lld bytes, after %d: %lld bytes (%lld more); resident "
          "%lld and %lld KiB",
          afterFirst, WarmUp, afterWarmUp, afterWarmUp - afterFirst, residentAfterFirst / 1024,
          residentAfterWarmUp / 1024);
    qInfo("live heap after %d sweeps: %lld bytes; %lld bytes more after %d more", WarmUp,
          afterWarmUp, growth, Sweeps - WarmUp);
    QCOMPARE(sounds, long(Sweeps) * Sweep::Steps);
    QVERIFY(afterWarmUp - afterFirst < 64 * 1024);
    QVERIFY(growth < 64 * 1024);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
