#include "cellwatch.h"
#include "quantile.h"
#include "runningprogram.h"
#include "sinkrecording.h"
#include "sweep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// What happens to the sound server while a sweep runs.
using ServerFault = std::function<void()>;

void soundServer(const QStringList &args)
{
    QProcess::execute(qEnvironmentVariable("TAMAKAZU_SOUND_SERVER"), args);
}

// The desktop's accessibility switch, as a screen reader turns it on: the program then loads
// its sound at start, while its window first paints.
void setScreenReader(bool on)
{
    QProcess send;
    send.setStandardOutputFile(QProcess::nullDevice());
    send.start(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                on ? "variant:boolean:true" : "variant:boolean:false"});
    send.waitForFinished();
}

constexpr double StepMs = double(Sweep::Interval.count());
// A tick is heard this close before its step, or after it at most by half a step (one that can
// no longer be placed on its frame plays as soon as it can, if within 25 ms) and the
// recording's few ms; two ticks 10 ms apart share a step.
constexpr double EarlyMs = 8;
constexpr double LateMs = 30;
// After step 44 (the result) a sound starts this late at most: the last tick is due with it,
// and a tick may be half a step late, with the sink's reports' few ms. Nothing stale is heard
// after the sweep, also once a stopped or suspended server resumes.
constexpr double LastTickMs = 60;
// Late ticks of a sweep came up to 1.9 s after its result.
constexpr int LateTicksMs = 2500;

} // namespace

Q_DECLARE_METATYPE(ServerFault)

// The built program when the platform fails under it: a call failing (the preloaded
// failing-calls shim), a broken install (a copy of the program whose sound module is cut
// short), few descriptors (prlimit), the sound server stopped, its sink suspended, or the server
// killed and started again in the middle of a sweep (on PipeWire, its graph stopped instead). The
// program carries on and says so in one line at most: START gives six numbers and the commands come
// back, every tick heard is on its step of the sweep, and the window closes at once.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void carriesOn_data();
    void carriesOn();

private:
    // Times in ms from START, on the monotonic clock by the sink's own reports.
    struct Recording
    {
        QList<double> onsets;
        double resultMs = 0; // when the sweep ended: step 44 on the X server
        double fromMs = 0; // when the sink played the recording's first frame
    };
    struct Outcome
    {
        QList<int> yellow;
        bool result = false;
        int steps = 0; // seen on the X server
        Recording whole; // from before START
        Recording afterFault; // from just after the fault
    };

    // A copy of the built program with its sound module and tick, the module cut to the
    // given size unless it is 0.
    void copyProgram(qint64 moduleBytes);
    // A sweep started with Alt+S, the fault that far into it (from its first step).
    Outcome sweep(const ServerFault &fault, int faultAtMs);
    // The sounds heard from the recording's start on.
    static QList<double> heard(const Recording &recording);
    // Each sound's step of the sweep counted from the first, or -1 when it is more than
    // EarlyMs before or LateMs after every step.
    static std::map<double, long> steps(const QList<double> &sounds);
    // How many steps have a sound on them.
    static int stepsHeard(const Recording &recording);
    // Whether, until the sweep ended, each sound was on a step, one at most on each, and
    // nothing was heard well after the sweep.
    static bool followsTheSweep(const Recording &recording);
    static QString describe(const Recording &recording);

    std::unique_ptr<QTemporaryDir> m_copy;
    std::unique_ptr<RunningProgram> m_program;
};

void tst_Faults::initTestCase()
{
    if (!RunningProgram::available() || qEnvironmentVariableIsEmpty("TAMAKAZU_SOUND_SERVER"))
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    // The program gets the standard three descriptors alone, whatever this test inherited.
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
        if (fd.toInt() > 2)
            fcntl(fd.toInt(), F_SETFD, fcntl(fd.toInt(), F_GETFD) | FD_CLOEXEC);
}

void tst_Faults::cleanup()
{
    m_program.reset();
    m_copy.reset();
    setScreenReader(false);
}

void tst_Faults::copyProgram(qint64 moduleBytes)
{
    m_copy = std::make_unique<QTemporaryDir>();
    QVERIFY(m_copy->isValid());
    const QDir copy(m_copy->path());
    const QString program = qEnvironmentVariable("TAMAKAZU_PROGRAM");
    const QString module = QStringLiteral(TAMAKAZU_MODULE);
    // Where the build puts it beside the program, so also in the copy.
    const QString moduleCopy = copy.filePath(QFileInfo(program).dir().relativeFilePath(module));
    QVERIFY(copy.mkpath(QFileInfo(moduleCopy).path()));
    QVERIFY(QFile::copy(program, copy.filePath(QStringLiteral("tamakazu"))));
    QVERIFY(
        QFile::copy(QStringLiteral(TAMAKAZU_TICK), copy.filePath(QStringLiteral("tamakazu.wav"))));
    QVERIFY(QFile::copy(module, moduleCopy));
    QVERIFY(QFile::resize(moduleCopy, moduleBytes > 0 ? moduleBytes : QFileInfo(module).size()));
}

tst_Faults::Outcome tst_Faults::sweep(const ServerFault &fault, int faultAtMs)
{
    Outcome result;
    QList<QRect> cells;
    for (int i = 0; i < Draw::Highest; ++i)
        cells.append(m_program->onScreen(QStringLiteral("number(%1)").arg(i)));
    SinkRecording whole;
    if (!whole.start())
        return result;
    CellWatch watch(cells);
    watch.start();
    const double startAt = SinkRecording::now();
    m_program->key(QStringLiteral("alt+s"));
    // Into the sweep by its own first step, whenever START brings it.
    const double firstStep = watch.waitForStep(0, 3);
    const double faultAt = (std::isnan(firstStep) ? startAt : firstStep) + faultAtMs / 1000.0;
    QTest::qWait(std::max(0, int((faultAt - SinkRecording::now()) * 1000)));
    fault();
    SinkRecording after;
    if (!after.start())
        return result;
    const std::vector<double> steps = watch.finish(8);
    result.steps = int(steps.size());
    QImage shot;
    result.result = QTest::qWaitFor(
        [&] { return m_program->showsResult(shot = RunningProgram::screenshot()); }, 8000);
    result.yellow = m_program->board(shot).yellow;
    QTest::qWait(LateTicksMs);
    const double end = SinkRecording::now();
    const double resultMs = steps.empty() ? std::nan("") : (steps.back() - startAt) * 1000;
    const auto recording = [&](const SinkRecording &sink) {
        sink.recordedUntil(end);
        Recording r{{}, resultMs, (sink.firstFrameAt() - startAt) * 1000};
        for (double t : sink.tickStarts(startAt, end))
            r.onsets.append((t - startAt) * 1000);
        return r;
    };
    result.whole = recording(whole);
    result.afterFault = recording(after);
    return result;
}

QList<double> tst_Faults::heard(const Recording &recording)
{
    QList<double> sounds;
    // A tick cut by the recording's start would be taken for one beginning there.
    for (double t : recording.onsets)
        if (t >= recording.fromMs + 20)
            sounds.append(t);
    return sounds;
}

std::map<double, long> tst_Faults::steps(const QList<double> &sounds)
{
    // The grid's phase is the median sound's, so one early first tick does not shift it.
    const auto offset = [&](double t) {
        const double fromFirst = t - sounds.first();
        return fromFirst - StepMs * double(std::lround(fromFirst / StepMs));
    };
    std::vector<double> offsets;
    for (double t : sounds)
        offsets.push_back(offset(t));
    const double phase = quantile(offsets, 0.5, 0);
    std::map<double, long> result;
    for (double t : sounds) {
        const double fromGrid = t - sounds.first() - phase;
        const long step = std::lround(std::floor((fromGrid + EarlyMs) / StepMs));
        result[t] = fromGrid - StepMs * double(step) <= LateMs ? step : -1;
    }
    return result;
}

int tst_Faults::stepsHeard(const Recording &recording)
{
    std::set<long> heardSteps;
    for (const auto &[t, step] : steps(heard(recording)))
        if (step >= 0)
            heardSteps.insert(step);
    return int(heardSteps.size());
}

bool tst_Faults::followsTheSweep(const Recording &recording)
{
    std::set<long> heardSteps;
    for (const auto &[t, step] : steps(heard(recording))) {
        // The last tick is heard with the sweep's end, a little after it at most.
        const bool onItsStep = step >= 0 && heardSteps.insert(step).second;
        if (!(onItsStep || t > recording.resultMs) || t > recording.resultMs + LastTickMs)
            return false;
    }
    return true;
}

QString tst_Faults::describe(const Recording &recording)
{
    QStringList times;
    for (double t : recording.onsets)
        times.append(QString::number(t, 'f', 1));
    return QStringLiteral("%1 sounds at %2 ms, the sweep's end at %3 ms")
        .arg(recording.onsets.size())
        .arg(times.join(QStringLiteral(", ")))
        .arg(recording.resultMs, 0, 'f', 1);
}

void tst_Faults::carriesOn_data()
{
    QTest::addColumn<QString>("failCall");
    QTest::addColumn<QString>("failCaller");
    QTest::addColumn<qint64>("moduleBytes");
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<bool>("screenReader");
    QTest::addColumn<QStringList>("clicks"); // before the first START
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<int>("faultAtMs"); // into the sweep, from its first step
    QTest::addColumn<QString>("failure"); // the one line the program may write about it
    QTest::addColumn<int>("ticksAfter"); // in the next sweep

    const ServerFault none = [] {};
    const ServerFault freeze = [] { soundServer({"freeze", "0.4"}); };
    const ServerFault restart = [] { soundServer({"restart", "0.4"}); };
    // Past the sweep's end: the server or the sink comes back after step 44.
    const ServerFault longFreeze = [] { soundServer({"freeze", "2"}); };
    const ServerFault suspend = [] { soundServer({"suspend", "1.7"}); };
    const ServerFault graphFreeze = [] { soundServer({"freeze-graph", "2"}); };
    const QStringList direct, soundOn;
    const QString noCall;
    const bool pipeWire = qEnvironmentVariable("TAMAKAZU_SOUND") == QLatin1String("pipewire");
    QTest::newRow("the sound server stopped for 0.4 s")
        << noCall << noCall << qint64(0) << direct << false << soundOn << freeze << 800 << "sound"
        << Sweep::Steps;
    // On PipeWire its PulseAudio server: the program's own stream plays on, the recording
    // loses what the monitor gave meanwhile.
    QTest::newRow("the sound server stopped for 2 s from 1 s into the sweep")
        << noCall << noCall << qint64(0) << direct << false << soundOn << longFreeze << 1000
        << "sound" << Sweep::Steps;
    // Suspended just as step 28's tick starts: what the sink played of it is on its step, and
    // nothing is heard as the sink wakes.
    QTest::newRow("the sink suspended for 1.7 s from 1.4 s into the sweep")
        << noCall << noCall << qint64(0) << direct << false << soundOn << suspend << 1400 << "sound"
        << Sweep::Steps;
    // On PipeWire the graph itself stopped too, as a hung daemon would; a restart would lose
    // the null sink (tests/session.sh). The platform's faults are the program's own, whatever
    // the server.
    if (pipeWire) {
        QTest::newRow("PipeWire's graph stopped for 2 s from 1 s into the sweep")
            << noCall << noCall << qint64(0) << direct << false << soundOn << graphFreeze << 1000
            << "sound" << Sweep::Steps;
        return;
    }
    QTest::newRow("the sound server killed and started again 0.4 s later")
        << noCall << noCall << qint64(0) << direct << false << soundOn << restart << 800 << "sound"
        << Sweep::Steps;
    QTest::newRow("the sound loader's thread cannot be created")
        << QStringLiteral("pthread_create") << QStringLiteral("libstdc++") << qint64(0) << direct
        << false << soundOn << none << 800 << "no sound.*thread" << 0;
    // Cut inside its first segment, with the headers whole: a broken install.
    QTest::newRow("the sound module truncated")
        << noCall << noCall << qint64(8192) << direct << false << soundOn << none << 800
        << "no sound.*cut short" << 0;
#ifndef TAMAKAZU_SANITIZED
    // Not in the sanitizer build: its runtime needs descriptors of its own, and with none left
    // it takes readable memory for unreadable and reports what is not there.
    // With a screen reader, sound and window come up together; with one descriptor more
    // inherited (as from the shell it was first tried in) they fill the table. So full, the
    // tick file cannot be opened during a sweep, and the alert that stands in for it cannot be
    // timed by the recording: this one sweeps with SOUND off.
    const QStringList fewDescriptors{"sh", "-c", "exec prlimit --nofile=16:16 \"$@\" 3</dev/null",
                                     "sh"};
    QTest::newRow("RLIMIT_NOFILE 16, a screen reader on")
        << noCall << noCall << qint64(0) << fewDescriptors << true << QStringList{"Check1"} << none
        << 800 << "Too many open files" << 0;
#endif
}

void tst_Faults::carriesOn()
{
    QFETCH(QString, failCall);
    QFETCH(QString, failCaller);
    QFETCH(qint64, moduleBytes);
    QFETCH(QStringList, launcher);
    QFETCH(bool, screenReader);
    QFETCH(QStringList, clicks);
    QFETCH(ServerFault, fault);
    QFETCH(int, faultAtMs);
    QFETCH(QString, failure);
    QFETCH(int, ticksAfter);

    setScreenReader(screenReader);
    copyProgram(moduleBytes);
    m_program = std::make_unique<RunningProgram>();
    m_program->setProgram(QDir(m_copy->path()).filePath(QStringLiteral("tamakazu")));
    m_program->setLauncher(launcher);
    m_program->captureErrors();
    m_program->preload(QStringLiteral(TAMAKAZU_FAILINGCALLS));
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_FAIL_CALL"), failCall);
    m_program->setEnvironment(QStringLiteral("TAMAKAZU_FAIL_CALLER"), failCaller);
    QVERIFY2(m_program->start(), "the program's window did not appear");
    QTest::qWait(500); // the first paint; nothing tells when it is done
    for (const QString &control : clicks)
        m_program->click(control);

    const Outcome faulted = sweep(fault, faultAtMs);
    const Outcome next = sweep([] {}, faultAtMs);
    QElapsedTimer clock;
    clock.start();
    m_program->closeFrame();
    const int status = m_program->waitForExit(200);
    qInfo("closed %lld ms after the close box", clock.elapsed());
    const QString errors = QString::fromLocal8Bit(m_program->errorOutput()).trimmed();
    qInfo("stderr: %s", qPrintable(errors));

    QCOMPARE(status, 0);
    QVERIFY2(errors.count(QLatin1Char('\n')) == 0
                 && (errors.isEmpty() || errors.contains(QRegularExpression(failure))),
             qPrintable(errors));
    // START gave six numbers and, the commands back, six more; the picture swept on throughout.
    QVERIFY(faulted.result);
    QCOMPARE(faulted.yellow.size(), Draw::Count);
    QCOMPARE(faulted.steps, Sweep::Steps);
    QVERIFY(next.result);
    QCOMPARE(next.yellow.size(), Draw::Count);
    QCOMPARE(next.steps, Sweep::Steps);

    // The sound follows the sweep's timeline or stays silent: in the sweep the fault met, a tick
    // that cannot be on its step is dropped, none is doubled and none comes after the sweep;
    // the next sweep is whole, a tick on each step and nothing else.
    const QString heardText
        = QStringLiteral("from START: %1; from the fault on: %2; the next "
                         "sweep: %3")
              .arg(describe(faulted.whole), describe(faulted.afterFault), describe(next.whole));
    qInfo("%s", qPrintable(heardText));
    QVERIFY2(followsTheSweep(faulted.whole) && followsTheSweep(faulted.afterFault),
             qPrintable(heardText));
    QVERIFY2(followsTheSweep(next.whole) && stepsHeard(next.whole) == ticksAfter
                 && heard(next.whole).size() == ticksAfter,
             qPrintable(heardText));
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
