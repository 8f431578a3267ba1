#include "mainwindow.h"
#include "systemrandomsource.h"
#include "windowprobe.h"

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
} // namespace

// Ten thousand draws and sweeps through the window's own handlers, in one process: every result
// is a valid draw, and the heap stays flat. Under the sanitizer build any leak fails the run.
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

    qint64 afterWarmUp = 0;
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
        if (sweep == WarmUp)
            afterWarmUp = liveHeapBytes();
    }
    const qint64 growth = liveHeapBytes() - afterWarmUp;
    qInfo("live heap after %d sweeps: %lld bytes; %lld bytes more after %d more", WarmUp,
          afterWarmUp, growth, Sweeps - WarmUp);
    QCOMPARE(sounds, long(Sweeps) * Sweep::Steps);
    QVERIFY(growth < 64 * 1024);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
