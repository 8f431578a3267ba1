#include "cellwatch.h"
#include "runningprogram.h"
#include "sinkrecording.h"
#include "tickrecorder.h"
#include "windowprobe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>

// The built program in a real X window with a real sound server, both private to the test
// (tests/session.sh starts them). It is driven with the mouse as a person would, and checked by
// what reaches the screen and the speakers.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startLightsTheFirstCellSoon_data();
    void startLightsTheFirstCellSoon();
    void startAsSoonWhileRecorded();
    void sweepShowsTheDrawAndTicks();
    void noTicksWithSoundOff();
    void tickHeardAsItsCellLights();

private:
    struct Sweep
    {
        QList<int> yellow;
        int white = 0;
        int cyan = 0;
        QImage resultLine;
        QList<double> onsetsMs; // on the recording's own timeline
        // When cell 01 lit and each tick started, on the monotonic clock (seconds).
        double firstLitAt = 0;
        std::vector<double> ticks;
    };

    void runSweep(Sweep &sweep);
    // From the click on START to the first cyan pixel of cell 01 on the X server, in ms; the
    // sweep is watched to its end.
    double startToFirstCyan();
    QList<QRect> cells() const;
    static bool hasOrange(const QImage &image);
    // Waits, at most 10 s, until the null sink reads the given state (pactl list short sinks):
    // SUSPENDED, as a desktop's sink 5 s after its last sound, or IDLE.
    static bool waitForSink(const QByteArray &state);

    std::unique_ptr<RunningProgram> m_program;
};

void tst_EndToEnd::initTestCase()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = m_program->reference().size();
    QVERIFY(std::abs(m_program->origin().x() + size.width() / 2 - screen.center().x()) <= 2);
    QVERIFY(std::abs(m_program->origin().y() + size.height() / 2 - screen.center().y()) <= 2);
    // No key before the first START: the sound comes in at its click, as for a user.
}

namespace {

// START to cell 01 at most, nothing recording: the goal is 100 ms; a program that waits for its
// sound's first start takes about a second on PulseAudio.
constexpr double StartBoundMs = 250;
// How much a recording may change START's latency, and more by a graph cycle on PipeWire,
// where the picture waits for the sound's next cycle.
constexpr double RecordedStartMs = 30;
// A tick heard with its cell's picture, loosely, so that only one far from it fails (one placed a
// step late, say); the tight figures are the benchmark's.
constexpr double HeardWithPictureMs = 15;

double graphCycleMs()
{
    if (qEnvironmentVariable("TAMAKAZU_SOUND") != QLatin1String("pipewire"))
        return 0;
    const int quantum = qEnvironmentVariableIntValue("TAMAKAZU_QUANTUM");
    return (quantum > 0 ? quantum : 1024) / 48.0;
}

} // namespace

QList<QRect> tst_EndToEnd::cells() const
{
    QList<QRect> result;
    for (int i = 0; i < Draw::Highest; ++i)
        result.append(m_program->onScreen(QStringLiteral("number(%1)").arg(i)));
    return result;
}

bool tst_EndToEnd::waitForSink(const QByteArray &state)
{
    QElapsedTimer waited;
    waited.start();
    do {
        // Asked only: pactl changes nothing of the server's here.
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {"list", "short", "sinks"});
        pactl.waitForFinished();
        for (const QByteArray &line : pactl.readAllStandardOutput().split('\n'))
            if (line.contains("tamakazu_null") && line.trimmed().endsWith(state))
                return true;
        QTest::qWait(100);
    } while (waited.elapsed() < 10000);
    return false;
}

double tst_EndToEnd::startToFirstCyan()
{
    const QPoint start = m_program->onScreen(QStringLiteral("Command2")).center();
    m_program->moveTo(start); // so that the click is only the click
    CellWatch watch(cells());
    watch.start();
    const double clickedAt = SinkRecording::now();
    m_program->clickAt(start);
    const std::vector<double> steps = watch.finish(8);
    if (int(steps.size()) != ::Sweep::Steps)
        return std::nan("");
    return (steps.front() - clickedAt) * 1000;
}

void tst_EndToEnd::startLightsTheFirstCellSoon_data()
{
    QTest::addColumn<int>("pauseMs"); // after the sweep before
    QTest::addColumn<QByteArray>("sink"); // its state at START
    // In this order, in the fresh program, with nothing recording: the sink is as a user's.
    QTest::newRow("the first START, the sink suspended") << 0 << QByteArray("SUSPENDED");
    QTest::newRow("again a second after the result, the sink idle") << 1000 << QByteArray("IDLE");
    QTest::newRow("again, the sink suspended again") << 0 << QByteArray("SUSPENDED");
}

void tst_EndToEnd::startLightsTheFirstCellSoon()
{
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, sink);
    QTest::qWait(pauseMs);
    QVERIFY(waitForSink(sink));
    const double ms = startToFirstCyan();
    qInfo("START to the first cyan cell: %.1f ms", ms);
    QVERIFY(ms <= StartBoundMs);
}

void tst_EndToEnd::startAsSoonWhileRecorded()
{
    // A second after the result each time: alone, then with the sink's monitor recorded.
    QTest::qWait(1000);
    const double alone = startToFirstCyan();
    QTest::qWait(1000);
    TickRecorder recorder;
    QVERIFY(recorder.start());
    const double recorded = startToFirstCyan();
    QTest::qWait(400); // the last tick on its way
    const qsizetype ticks = recorder.stop().size();
    qInfo("START to the first cyan cell: %.1f ms alone, %.1f ms recorded (%lld ticks heard)", alone,
          recorded, ticks);
    QVERIFY(std::abs(recorded - alone) <= RecordedStartMs + graphCycleMs());
    QCOMPARE(ticks, qsizetype(::Sweep::Steps));
}

void tst_EndToEnd::cleanupTestCase()
{
    m_program.reset();
}

bool tst_EndToEnd::hasOrange(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 90 && c.green() < 170 && c.blue() < 60)
                return true;
        }
    return false;
}

void tst_EndToEnd::runSweep(Sweep &sweep)
{
    SinkRecording sink;
    QVERIFY(sink.start());
    // Cell 01 only, so that the watch is over before the rest of the sweep.
    CellWatch watch({cells().front()});
    watch.start();

    const QRect result = m_program->onScreen(QStringLiteral("Label2"));
    const double startAt = SinkRecording::now();
    m_program->click(QStringLiteral("Command2"));
    const std::vector<double> lit = watch.finish(8);
    sweep.firstLitAt = lit.empty() ? std::nan("") : lit.front();
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(hasOrange((shot = RunningProgram::screenshot()).copy(result)), 8000);
    QTest::qWait(400); // the last tick's sound is still on its way
    const double until = SinkRecording::now();
    QVERIFY(sink.recordedUntil(until));
    sweep.onsetsMs = TickRecorder::onsets(sink.pcm(startAt, until));
    sweep.ticks = sink.tickStarts(startAt, until);

    shot = RunningProgram::screenshot();
    sweep.resultLine = shot.copy(result);
    for (int i = 0; i < Draw::Highest; ++i) {
        const QRect cell = m_program->onScreen(QStringLiteral("number(%1)").arg(i));
        int yellow = 0, cyan = 0, white = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const bool r = c.red() > 200, g = c.green() > 200, b = c.blue() > 200;
                yellow += r && g && c.blue() < 80;
                cyan += c.red() < 80 && g && b;
                white += r && g && b;
            }
        if (yellow > 20 && yellow > white)
            sweep.yellow.append(i + 1);
        else if (cyan > 20)
            ++sweep.cyan;
        else if (white > 20)
            ++sweep.white;
    }
}

void tst_EndToEnd::sweepShowsTheDrawAndTicks()
{
    // A fresh program again: the sweep heard whole is a first sweep too.
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sweep.yellow.size(), 6);
    QCOMPARE(sweep.white, 37);
    QCOMPARE(sweep.cyan, 0);

    // The result line shows the yellow numbers in order, exactly as the window draws that text.
    QStringList texts;
    for (int n : sweep.yellow)
        texts.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    auto *label = WindowProbe::resultLine(m_program->reference());
    label->setText(texts.join(QStringLiteral("  ")));
    const QImage expected = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(expected.size(), sweep.resultLine.size());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor a = expected.pixelColor(x, y), b = sweep.resultLine.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
                    + std::abs(a.blue() - b.blue())
                > 60;
        }
    QVERIFY2(differing < expected.width() * expected.height() / 100,
             qPrintable(
                 QStringLiteral("%1 pixels differ from \"%2\"").arg(differing).arg(label->text())));

    // Every tick was played, 50 ms apart, in the program's first sweep too, the first one heard
    // as cell 01 lights: on a sink of a long latency the sweep waits for its sound.
    const QList<double> &t = sweep.onsetsMs;
    const Gaps gaps(t);
    const double firstMs
        = sweep.ticks.empty() ? std::nan("") : (sweep.ticks.front() - sweep.firstLitAt) * 1000;
    if (!t.isEmpty())
        qInfo("ticks heard: %lld, first to last %.1f ms, gaps min %.1f median %.1f max %.1f ms; "
              "the first %.1f ms after cell 01 lit",
              t.size(), t.last() - t.first(), gaps.min, gaps.median, gaps.max, firstMs);
    QCOMPARE(t.size(), ::Sweep::Steps);
    QVERIFY(std::abs(firstMs) <= HeardWithPictureMs);
    QVERIFY(std::abs(gaps.median - 50.0) < 3.0);
    QVERIFY(gaps.min > 35.0 && gaps.max < 65.0);
    QVERIFY(std::abs(t.last() - t.first() - (::Sweep::Steps - 1) * 50.0) < 60.0);
}

void tst_EndToEnd::noTicksWithSoundOff()
{
    const QRect box = m_program->onScreen(QStringLiteral("Check1"));
    const QImage checked = RunningProgram::screenshot().copy(box);
    m_program->click(QStringLiteral("Check1"));
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(box) != checked, 5000);
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sweep.yellow.size(), 6);
    QCOMPARE(sweep.onsetsMs.size(), 0);
    m_program->click(QStringLiteral("Check1"));
}

void tst_EndToEnd::tickHeardAsItsCellLights()
{
    // Each tick's start at the sink against the moment its step's cell lights on the X server,
    // both on the monotonic clock.
    SinkRecording sink;
    QVERIFY(sink.start());
    QList<QRect> cells;
    for (int i = 0; i < Draw::Highest; ++i)
        cells.append(m_program->onScreen(QStringLiteral("number(%1)").arg(i)));
    CellWatch watch(cells);
    watch.start();
    const double startAt = SinkRecording::now();
    m_program->click(QStringLiteral("Command2"));
    const std::vector<double> steps = watch.finish(8);
    QCOMPARE(int(steps.size()), ::Sweep::Steps);
    QVERIFY(sink.recordedUntil(steps.back() + 0.3)); // the last tick on its way
    const std::vector<double> ticks = sink.tickStarts(startAt, steps.back() + 0.3);
    QCOMPARE(int(ticks.size()), ::Sweep::Steps);
    std::vector<double> offsets;
    for (int k = 0; k < ::Sweep::Steps; ++k)
        offsets.push_back((ticks[size_t(k)] - steps[size_t(k)]) * 1000);
    std::sort(offsets.begin(), offsets.end());
    const double median = offsets[offsets.size() / 2];
    const auto near = std::count_if(offsets.begin(), offsets.end(),
                                    [](double ms) { return std::abs(ms) <= HeardWithPictureMs; });
    qInfo("sound minus picture: median %.1f ms, %.1f to %.1f ms; %d of %d within 15 ms", median,
          offsets.front(), offsets.back(), int(near), ::Sweep::Steps);
    QVERIFY(std::abs(median) <= HeardWithPictureMs);
    QVERIFY(near >= ::Sweep::Steps * 9 / 10);
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
