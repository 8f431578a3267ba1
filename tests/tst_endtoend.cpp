#include "cellwatch.h"
#include "endings.h"
#include "pcm.h"
#include "runningprogram.h"
#include "sinkrecording.h"
#include "tickrecorder.h"
#include "windowprobe.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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
// How far a first sweep's tick may be from 50 ms after the one before: its sink's clock places
// each on its frame, so only a tick placed off its step (a stall, a change of clock) is further.
constexpr double FirstSweepGapMs = 1;

double graphCycleMs()
{
    if (qEnvironmentVariable("TAMAKAZU_SOUND") != QLatin1String("pipewire"))
        return 0;
    return double(SinkRecording::graphCycle()) / 48.0;
}

// Wine's sound has short gaps (5-30 ms, with every Windows sound API, where paplay has none): a
// tick that comes back after one shows a second onset within it. Each onset is counted for the
// step of the sweep it is nearest to, 50 ms apart from the first; a step's later onsets are gaps
// in its tick.
QList<double> firstOnsetOfEachStep(const QList<double> &onsets)
{
    QSet<int> steps;
    QList<double> firsts;
    for (double onset : onsets) {
        const int step = qRound((onset - (firsts.isEmpty() ? onset : firsts.first())) / 50.0);
        if (!steps.contains(step)) {
            steps.insert(step);
            firsts.append(onset);
        }
    }
    return firsts;
}

QList<double> everyOnset(const QList<double> &onsets)
{
    return onsets;
}

// The interface each stream of a process plays through on the session's server, as pactl lists
// them: "PulseAudio" for its protocol (on PulseAudio every stream, with its native-protocol.peer;
// on PipeWire's server those its PulseAudio server made, client.api "pipewire-pulse"), else
// "PipeWire" (a stream of PipeWire's own API, which its PulseAudio server lists too).
QStringList streamInterfaces(qint64 pid)
{
    const auto list = [](const char *what) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {"--format=json", "list", what});
        pactl.waitForFinished();
        return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
    };
    // A stream of PipeWire's own API names its process through its client only.
    QSet<QString> clients;
    for (const QJsonValue client : list("clients"))
        if (client[QLatin1String("properties")][QLatin1String("application.process.id")].toString()
            == QString::number(pid))
            clients.insert(QString::number(client[QLatin1String("index")].toInt()));
    QStringList interfaces;
    for (const QJsonValue stream : list("sink-inputs")) {
        if (!clients.contains(stream[QLatin1String("client")].toString()))
            continue;
        const QJsonObject properties = stream[QLatin1String("properties")].toObject();
        const bool pulse = properties.contains(QLatin1String("native-protocol.peer"))
            || properties[QLatin1String("client.api")] == QLatin1String("pipewire-pulse");
        interfaces.append(QLatin1String(pulse ? "PulseAudio" : "PipeWire"));
    }
    return interfaces;
}

// Where the two builds differ in the checks both take.
struct Build
{
    // How far the client area's centre lies below the screen's: the program centres its window
    // frame and all, and openbox (which tests/session.sh starts with TAMAKAZU_WINE) puts a title
    // bar above the Windows program's; on bare Xvfb the Linux program's has no frame.
    int centreBelowFrom, centreBelowTo;
    // The ticks among the onsets heard: the Linux program's are each one onset.
    QList<double> (*ticks)(const QList<double> &onsets);
};
constexpr Build LinuxBuild{-2, 2, everyOnset};
constexpr Build WindowsBuild{0, 20, firstOnsetOfEachStep};

const Build &underTest()
{
    return RunningProgram::underWine() ? WindowsBuild : LinuxBuild;
}

// The tests one build takes alone, and why the other does not; every other test takes both.
struct OneBuildOnly
{
    const char *test;
    const Build &build;
    const char *why;
};
const char *const Timed = "timed against the picture and the sink: Wine's own delays and the "
                          "gaps in its sound move it, the more under load";
const OneBuildOnly OneBuildOnlyTests[] = {
    {"startLightsTheFirstCellSoon", LinuxBuild, Timed},
    {"startAsSoonWhileRecorded", LinuxBuild, Timed},
    {"firstSweepTicksOnTime", LinuxBuild, Timed},
    {"tickHeardAsItsCellLights", LinuxBuild, Timed},
    {"firstSweepResultLineAsDrawn", LinuxBuild,
     "Wine draws text with fonts and a font engine of its own"},
    {"playsThroughTheServersInterface", LinuxBuild,
     "the Windows program plays through WASAPI, which Wine serves through PulseAudio's protocol"},
    {"withoutItsTickPlaysTheSchemeSound", WindowsBuild, "Windows' sound scheme"},
    {"endsAtOnceWithStatusZero", WindowsBuild, "tst_lifecycle ends the Linux program each way"},
};

// The sound scheme's default sound, which plays where the tick's file is missing.
const QString SchemeKey
    = QStringLiteral(R"(HKCU\AppEvents\Schemes\Apps\.Default\.Default\.Current)");
// A tone the scheme names, heard apart from the built-in chime and the tick by its pitch.
constexpr double ToneHz = 500;
const QString ToneFile = QStringLiteral("tamakazu-tone.wav");

enum Heard { Tone, Chime, Tick };

// Runs Wine's reg.exe in the session's prefix; its exit code.
int reg(const QStringList &arguments)
{
    QProcess p;
    p.start(qEnvironmentVariable("TAMAKAZU_WINE"), QStringList{QStringLiteral("reg")} + arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// 40 ms of the tone, faded in and out, in the prefix's C:\windows\media.
bool writeTone()
{
    const QString folder
        = qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c/windows/media");
    if (!QDir().mkpath(folder))
        return false;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(folder + QLatin1Char('/') + ToneFile).constData(),
                            SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> tone(size_t(info.samplerate) * 40 / 1000);
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / info.samplerate;
        const double fade = std::sin(std::numbers::pi * double(i) / double(tone.size()));
        tone[i] = float(0.5 * fade * fade * std::sin(2 * std::numbers::pi * ToneHz * t));
    }
    const bool written
        = sf_writef_float(file, tone.data(), sf_count_t(tone.size())) == sf_count_t(tone.size());
    return sf_close(file) == 0 && written;
}

} // namespace

// The built program in a real X window with a real sound server, both private to the test
// (tests/session.sh starts them): the Linux build, or the Windows build under Wine where
// TAMAKAZU_PROGRAM names its .exe (with TAMAKAZU_WINE, in a session with a window manager).
// It is driven with the mouse and the keys as a person would, and checked by what reaches the
// screen, the clipboard and the speakers.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startLightsTheFirstCellSoon_data();
    void startLightsTheFirstCellSoon();
    void startAsSoonWhileRecorded();
    void sweepShowsTheDrawAndTicks();
    void firstSweepTicksOnTime();
    void firstSweepResultLineAsDrawn();
    void resultLineCopiedWithCtrlC();
    void noTicksWithSoundOff();
    void tickHeardAsItsCellLights();
    void everyDrawCopiedOldestFirst();
    void versionOpensTheAboutWindowAndOkClosesIt();
    void playsThroughTheServersInterface_data();
    void playsThroughTheServersInterface();
    void withoutItsTickPlaysTheSchemeSound_data();
    void withoutItsTickPlaysTheSchemeSound();
    void endsAtOnceWithStatusZero_data();
    void endsAtOnceWithStatusZero();

private:
    struct Sweep
    {
        RunningProgram::Board board;
        QImage resultLine;
        QByteArray sound; // what the sink played, from the click on
        QList<double> onsetsMs; // on the recording's own timeline
        QList<double> ticksMs; // the onsets that are ticks
        // When cell 01 lit and each tick started, on the monotonic clock (seconds).
        double firstLitAt = 0;
        std::vector<double> ticks;
    };

    void runSweep(Sweep &sweep);
    // From the click on START to the first cyan pixel of cell 01 on the X server, in ms; the
    // sweep is watched to its end.
    double startToFirstCyan();
    QList<QRect> cells() const;
    // Waits, at most 10 s, until the null sink reads the given state (pactl list short sinks):
    // SUSPENDED, as a desktop's sink 5 s after its last sound, or IDLE.
    static bool waitForSink(const QByteArray &state);
    // xdotool's synchronous move waits for ever for a move to where the pointer already is: a
    // drag from where the last click was would never come.
    static void movePointerAway()
    {
        RunningProgram::xdotool({"mousemove", "1", "1"});
        RunningProgram::xdotool({"mousemove", "--sync", "0", "0"});
    }

    // The result line of a sweep, read off its board.
    static QString lineOf(const RunningProgram::Board &board);

    std::unique_ptr<RunningProgram> m_program;
    // The fresh program's first sweep, for the checks of it that one build takes alone.
    std::optional<Sweep> m_firstSweep;
    // The result lines that program has shown, oldest first.
    QStringList m_shown;
};

void tst_EndToEnd::initTestCase()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM (and TAMAKAZU_WINE for a .exe)");
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    // Centred on the screen, frame and all.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString id = m_program->windowId(QStringLiteral("タマカズ Ver1.0"));
    const QRect window(m_program->windowOrigin(id), m_program->windowGeometry(id).size());
    const QString where = QStringLiteral("client area %1,%2 %3x%4")
                              .arg(window.x())
                              .arg(window.y())
                              .arg(window.width())
                              .arg(window.height());
    const int below = window.center().y() - screen.center().y();
    QVERIFY2(std::abs(window.center().x() - screen.center().x()) <= 2, qPrintable(where));
    QVERIFY2(below >= underTest().centreBelowFrom && below <= underTest().centreBelowTo,
             qPrintable(where));
    QVERIFY2(window.topLeft() == m_program->origin(), qPrintable(where));
    // The sound module comes in once the window is up, with no key pressed: the sound comes in
    // at the first START's click, as for a user.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(m_program->processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile f(maps);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("libtamakazu-sound.");
        }(),
        15000);
    QTest::qWait(1000);
}

void tst_EndToEnd::init()
{
    for (const OneBuildOnly &only : OneBuildOnlyTests)
        if (&only.build != &underTest()
            && QLatin1String(only.test) == QLatin1String(QTest::currentTestFunction()))
            QSKIP(only.why);
    movePointerAway();
}

void tst_EndToEnd::cleanupTestCase()
{
    m_program.reset();
}

QString tst_EndToEnd::lineOf(const RunningProgram::Board &board)
{
    QStringList texts;
    for (int n : board.yellow)
        texts.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    return texts.join(QStringLiteral("  "));
}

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

void tst_EndToEnd::runSweep(Sweep &sweep)
{
    SinkRecording sink;
    QVERIFY(sink.start());
    // Cell 01 only, so that the watch is over before the rest of the sweep.
    CellWatch watch({cells().front()});
    watch.start();

    const double startAt = SinkRecording::now();
    m_program->click(QStringLiteral("Command2"));
    const std::vector<double> lit = watch.finish(8);
    sweep.firstLitAt = lit.empty() ? std::nan("") : lit.front();
    QTRY_VERIFY_WITH_TIMEOUT(m_program->showsResult(RunningProgram::screenshot()), 8000);
    QTest::qWait(500); // the last tick's sound is still on its way
    const double until = SinkRecording::now();
    QVERIFY(sink.recordedUntil(until));
    sweep.sound = sink.pcm(startAt, until);
    sweep.onsetsMs = TickRecorder::onsets(sweep.sound);
    sweep.ticksMs = underTest().ticks(sweep.onsetsMs);
    sweep.ticks = sink.tickStarts(startAt, until);

    const QImage shot = RunningProgram::screenshot();
    sweep.resultLine = shot.copy(m_program->onScreen(QStringLiteral("Label2")));
    sweep.board = m_program->board(shot);
    m_shown.append(lineOf(sweep.board));
}

void tst_EndToEnd::sweepShowsTheDrawAndTicks()
{
    // A fresh program again: the sweep heard whole is a first sweep too.
    m_program = std::make_unique<RunningProgram>();
    m_shown.clear();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    m_firstSweep = sweep;
    QCOMPARE(sweep.board.yellow.size(), 6);
    QCOMPARE(sweep.board.white, 37);
    QCOMPARE(sweep.board.cyan, 0);

    // Every tick was played, 50 ms apart.
    const QList<double> &t = sweep.ticksMs;
    const Gaps gaps(t);
    if (!t.isEmpty())
        qInfo("ticks heard: %lld, first to last %.1f ms, gaps min %.1f median %.1f max %.1f ms",
              t.size(), t.last() - t.first(), gaps.min, gaps.median, gaps.max);
    QCOMPARE(t.size(), ::Sweep::Steps);
    QVERIFY(std::abs(gaps.median - 50.0) < 3.0);
}

void tst_EndToEnd::firstSweepTicksOnTime()
{
    QVERIFY2(m_firstSweep, "no first sweep");
    // The first sweep's ticks evenly 50 ms apart, the first one heard as cell 01 lights: on a
    // sink of a long latency the sweep waits for its sound.
    const QList<double> &t = m_firstSweep->ticksMs;
    const Gaps gaps(t);
    const std::vector<double> &ticks = m_firstSweep->ticks;
    const double firstMs
        = ticks.empty() ? std::nan("") : (ticks.front() - m_firstSweep->firstLitAt) * 1000;
    qInfo("the first tick %.1f ms after cell 01 lit; gaps %.2f to %.2f ms", firstMs, gaps.min,
          gaps.max);
    QCOMPARE(t.size(), ::Sweep::Steps);
    QVERIFY(std::abs(firstMs) <= HeardWithPictureMs);
    QVERIFY(gaps.min >= 50.0 - FirstSweepGapMs && gaps.max <= 50.0 + FirstSweepGapMs);
    QVERIFY(std::abs(t.last() - t.first() - (::Sweep::Steps - 1) * 50.0) < 60.0);
}

void tst_EndToEnd::firstSweepResultLineAsDrawn()
{
    QVERIFY2(m_firstSweep, "no first sweep");
    // The result line shows the yellow numbers in order, exactly as the window draws that text.
    auto *label = WindowProbe::resultLine(m_program->reference());
    label->setText(lineOf(m_firstSweep->board));
    const QImage expected = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage &shown = m_firstSweep->resultLine;
    QCOMPARE(expected.size(), shown.size());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor a = expected.pixelColor(x, y), b = shown.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
                    + std::abs(a.blue() - b.blue())
                > 60;
        }
    QVERIFY2(differing < expected.width() * expected.height() / 100,
             qPrintable(
                 QStringLiteral("%1 pixels differ from \"%2\"").arg(differing).arg(label->text())));
}

void tst_EndToEnd::resultLineCopiedWithCtrlC()
{
    QVERIFY2(m_firstSweep, "no first sweep");
    // The first sweep's result line, selected with the mouse and copied with Ctrl+C, reaches
    // this program through the clipboard (under Wine, Wine's): the six yellow numbers in order,
    // two digits each.
    QGuiApplication::clipboard()->clear();
    const QRect line = m_program->onScreen(QStringLiteral("Label2"));
    const int y = line.center().y();
    RunningProgram::xdotool({"mousemove", "--sync", QString::number(line.left() + 2),
                             QString::number(y), "mousedown", "1", "mousemove", "--sync",
                             QString::number(line.right() - 2), QString::number(y), "mouseup",
                             "1"});
    m_program->key(QStringLiteral("ctrl+c"));
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(!(text = QGuiApplication::clipboard()->text().trimmed()).isEmpty(),
                             5000);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d( +\\d\\d){5}$")).match(text).hasMatch(),
             qPrintable(text));
    QStringList expected;
    for (int n : m_firstSweep->board.yellow)
        expected.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    QCOMPARE(text.split(QLatin1Char(' '), Qt::SkipEmptyParts), expected);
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
    QCOMPARE(sweep.board.yellow.size(), 6);
    QCOMPARE(sweep.onsetsMs.size(), 0);
    const QImage unchecked = RunningProgram::screenshot().copy(box);
    movePointerAway();
    m_program->click(QStringLiteral("Check1"));
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(box) != unchecked, 5000);
}

void tst_EndToEnd::tickHeardAsItsCellLights()
{
    // Each tick's start at the sink against the moment its step's cell lights on the X server,
    // both on the monotonic clock.
    SinkRecording sink;
    QVERIFY(sink.start());
    CellWatch watch(cells());
    watch.start();
    const double startAt = SinkRecording::now();
    m_program->click(QStringLiteral("Command2"));
    const std::vector<double> steps = watch.finish(8);
    QTRY_VERIFY_WITH_TIMEOUT(m_program->showsResult(RunningProgram::screenshot()), 8000);
    m_shown.append(lineOf(m_program->board(RunningProgram::screenshot())));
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

void tst_EndToEnd::everyDrawCopiedOldestFirst()
{
    QVERIFY2(m_firstSweep, "no first sweep");
    // Three sweeps of the program: under Wine, which leaves the timed one out, one more here.
    while (m_shown.size() < 3) {
        Sweep sweep;
        runSweep(sweep);
        if (QTest::currentTestFailed())
            return;
    }
    // Ctrl+Shift+C on the result line: every line it showed, as it showed it, a line each. Each
    // ends in "\n" here: Wine hands the Windows clipboard's text to X11 with its "\r\n" made
    // "\n" (the Windows build's tst_drawhistory and tst_mainwindow see the "\r\n").
    QGuiApplication::clipboard()->clear();
    m_program->click(QStringLiteral("Label2"));
    m_program->key(QStringLiteral("ctrl+shift+c"));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                              m_shown.join(QLatin1Char('\n')) + QLatin1Char('\n'), 5000);
}

void tst_EndToEnd::versionOpensTheAboutWindowAndOkClosesIt()
{
    m_program->key(QStringLiteral("alt+v"));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("Version"), 5000);
    // Modal: the About window keeps the keyboard, START's key included. (Its picture lies
    // over the board, so the board's pixels cannot show it.)
    m_program->key(QStringLiteral("alt+s"));
    QTest::qWait(500);
    QCOMPARE(m_program->focusedWindowTitle(), QStringLiteral("Version"));
    m_program->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_program->hasVisibleWindow(QStringLiteral("Version")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("タマカズ Ver1.0"),
                              5000);
}

void tst_EndToEnd::playsThroughTheServersInterface_data()
{
    // What the program is made to fail (tests/failingcalls.cpp), and the interface its stream
    // must then play through: PipeWire's own where PipeWire serves the sound, PulseAudio's
    // protocol where PulseAudio does, an idle PipeWire beside it or not, or where PipeWire
    // refuses the stream.
    QTest::addColumn<QString>("failingCall");
    QTest::addColumn<QString>("interface");
    if (qEnvironmentVariable("TAMAKAZU_SOUND") == QLatin1String("pipewire")) {
        QTest::newRow("PipeWire") << QString() << QStringLiteral("PipeWire");
        QTest::newRow("PipeWire, its own stream refused")
            << QStringLiteral("pw_stream_connect") << QStringLiteral("PulseAudio");
    } else {
        QTest::newRow(qEnvironmentVariableIsSet("PIPEWIRE_RUNTIME_DIR")
                          ? "PulseAudio, an idle PipeWire beside it"
                          : "PulseAudio")
            << QString() << QStringLiteral("PulseAudio");
    }
}

void tst_EndToEnd::playsThroughTheServersInterface()
{
    QFETCH(QString, failingCall);
    QFETCH(QString, interface);
    // A fresh program, which chooses its server as its sound comes in; the shim fails nothing
    // unless told.
    m_program = std::make_unique<RunningProgram>();
    m_program->preload(QStringLiteral(TAMAKAZU_FAILINGCALLS));
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_FAIL_CALL"), failingCall);
    QVERIFY2(m_program->start(), "the program's window did not appear");
    SinkRecording sink;
    QVERIFY(sink.start());
    const double startAt = SinkRecording::now();
    m_program->click(QStringLiteral("Command2"));
    QTest::qWait(1000); // mid-sweep
    const QStringList interfaces = streamInterfaces(m_program->processId());
    QTRY_VERIFY_WITH_TIMEOUT(m_program->showsResult(RunningProgram::screenshot()), 8000);
    QTest::qWait(500); // the last tick's sound is still on its way
    const double until = SinkRecording::now();
    QVERIFY(sink.recordedUntil(until));
    const std::vector<double> ticks = sink.tickStarts(startAt, until);
    qInfo("streams: %s; %d ticks heard", qPrintable(interfaces.join(QLatin1String(", "))),
          int(ticks.size()));
    QCOMPARE(interfaces, QStringList{interface});
    QCOMPARE(int(ticks.size()), ::Sweep::Steps);
}

void tst_EndToEnd::withoutItsTickPlaysTheSchemeSound_data()
{
    // What reg.exe writes into the scheme, from a prefix without it.
    QTest::addColumn<QList<QStringList>>("scheme");
    QTest::addColumn<int>("heard");
    const auto set = [](const char *type, const QString &data) {
        return QList<QStringList>{{QStringLiteral("add"), SchemeKey, QStringLiteral("/ve"),
                                   QStringLiteral("/t"), QLatin1String(type), QStringLiteral("/d"),
                                   data, QStringLiteral("/f")}};
    };
    QTest::newRow("REG_EXPAND_SZ with %SystemRoot%")
        << set("REG_EXPAND_SZ", QStringLiteral(R"(%SystemRoot%\media\)") + ToneFile) << int(Tone);
    QTest::newRow("REG_SZ") << set("REG_SZ", QStringLiteral(R"(C:\windows\media\)") + ToneFile)
                            << int(Tone);
    QTest::newRow("no sound in the scheme") << set("REG_SZ", QString()) << int(Chime);
    QTest::newRow("no scheme") << QList<QStringList>{} << int(Chime);
}

void tst_EndToEnd::withoutItsTickPlaysTheSchemeSound()
{
    QFETCH(QList<QStringList>, scheme);
    QFETCH(int, heard);
    QVERIFY(writeTone());
    // Fails where there is none; the prefix is left without one.
    const auto deleteScheme = [] {
        reg({QStringLiteral("delete"), SchemeKey, QStringLiteral("/f")});
    };
    deleteScheme();
    const auto noSchemeAfter = qScopeGuard(deleteScheme);
    for (const QStringList &command : scheme)
        QCOMPARE(reg(command), 0);
    // Started in a folder without tamakazu.wav.
    const QTemporaryDir folder;
    m_program = std::make_unique<RunningProgram>();
    m_program->setWorkingDirectory(folder.path());
    QVERIFY2(m_program->start(), "the program's window did not appear");
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    const double powers[] = {Pcm::power(sweep.sound, ToneHz),
                             Pcm::power(sweep.sound, 880) + Pcm::power(sweep.sound, 1318.5),
                             Pcm::power(sweep.sound, 2400) + Pcm::power(sweep.sound, 3700)};
    const double total = powers[Tone] + powers[Chime] + powers[Tick];
    const QString shares
        = QStringLiteral("of the power at their pitches: tone %1%, chime %2%, tick %3%")
              .arg(100 * powers[Tone] / total, 0, 'f', 1)
              .arg(100 * powers[Chime] / total, 0, 'f', 1)
              .arg(100 * powers[Tick] / total, 0, 'f', 1);
    qInfo("%s", qPrintable(shares));
    QVERIFY2(powers[heard] > 0.95 * total, qPrintable(shares));
}

void tst_EndToEnd::endsAtOnceWithStatusZero_data()
{
    Endings::addRows();
}

void tst_EndToEnd::endsAtOnceWithStatusZero()
{
    QFETCH(Endings::Ending, ending);
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    ending(*m_program);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_program->waitForExit(3000), 0);
    qInfo("ended after %lld ms", clock.elapsed());
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
