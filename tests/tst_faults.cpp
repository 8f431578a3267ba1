#include "quantile.h"
#include "runningprogram.h"
#include "sinkrecording.h"
#include "sweep.h"
#include "tickrecorder.h"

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
// After a sweep's end its last sound is still heard this long at most: the last tick is placed
// 80 ms after its step, the recording lags the sink, and the alert that stands in for an
// unreadable tick file has a second note 90 ms after the first.
constexpr double LastTickMs = 400;
// Late ticks of a sweep came up to 1.9 s after its result.
constexpr int LateTicksMs = 2500;

} // namespace

Q_DECLARE_METATYPE(ServerFault)

// The built program when the platform fails under it: a call failing (the preloaded
// failing-calls shim), a broken install (a copy of the program whose sound module is cut
// short), few descriptors (prlimit), the sound server stopped or killed and started again in
// the middle of a sweep. The program carries on and says so in one line at most: START gives six
// numbers and the commands come back, every tick heard is on its step of the sweep, and the
// window closes at once.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void carriesOn_data();
    void carriesOn();

private:
    struct Recording
    {
        QList<double> onsets;
        double resultMs = 0; // when the sweep ended, 44 steps after START
    };
    struct Outcome
    {
        QList<int> yellow;
        bool result = false;
        Recording whole; // from before START
        Recording afterFault; // from just after the fault
    };

    // A copy of the built program with its sound module and tick, the module cut to the
    // given size unless it is 0.
    void copyProgram(qint64 moduleBytes);
    Outcome sweep(const ServerFault &fault);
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
        QSKIP("needs tests/session.sh on PulseAudio and TAMAKAZU_PROGRAM");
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

tst_Faults::Outcome tst_Faults::sweep(const ServerFault &fault)
{
    Outcome result;
    // Where each recording began, in ms on the monotonic clock; the sweep ends 44 steps after
    // START.
    TickRecorder whole;
    if (!whole.start())
        return result;
    const double wholeBegan = whole.began() * 1000;
    const double sweepEnds = SinkRecording::now() * 1000 + Sweep::Steps * StepMs;
    m_program->key(QStringLiteral("alt+s"));
    QTest::qWait(800); // well into the sweep's 2.2 s
    fault();
    TickRecorder after;
    if (!after.start())
        return result;
    const double afterBegan = after.began() * 1000;
    QImage shot;
    result.result = QTest::qWaitFor(
        [&] { return m_program->showsResult(shot = RunningProgram::screenshot()); }, 8000);
    result.yellow = m_program->yellowNumbers(shot);
    QTest::qWait(LateTicksMs);
    result.whole = {whole.stop(), sweepEnds - wholeBegan};
    result.afterFault = {after.stop(), sweepEnds - afterBegan};
    return result;
}

QList<double> tst_Faults::heard(const Recording &recording)
{
    QList<double> sounds;
    // A tick cut by the recording's start would be taken for one beginning there.
    for (double t : recording.onsets)
        if (t >= 20)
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
        // The last tick (and the alert's second note) is heard after the sweep's end.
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
    QTest::addColumn<QString>("failure"); // the one line the program may write about it
    QTest::addColumn<int>("ticksAfter"); // in the next sweep

    const ServerFault none = [] {};
    const ServerFault freeze = [] { soundServer({"freeze", "0.4"}); };
    const ServerFault restart = [] { soundServer({"restart", "0.4"}); };
    const QStringList direct, soundOn;
    const QString noCall;
    QTest::newRow("the sound loader's thread cannot be created")
        << QStringLiteral("pthread_create") << QStringLiteral("libstdc++") << qint64(0) << direct
        << false << soundOn << none << "no sound.*thread" << 0;
    // Cut inside its first segment, with the headers whole: a broken install.
    QTest::newRow("the sound module truncated")
        << noCall << noCall << qint64(8192) << direct << false << soundOn << none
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
        << "Too many open files" << 0;
#endif
    QTest::newRow("the sound server stopped for 0.4 s")
        << noCall << noCall << qint64(0) << direct << false << soundOn << freeze << "sound"
        << Sweep::Steps;
    QTest::newRow("the sound server killed and started again 0.4 s later")
        << noCall << noCall << qint64(0) << direct << false << soundOn << restart << "sound"
        << Sweep::Steps;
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

    const Outcome faulted = sweep(fault);
    const Outcome next = sweep([] {});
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
    // START gave six numbers and, the commands back, six more.
    QVERIFY(faulted.result);
    QCOMPARE(faulted.yellow.size(), Draw::Count);
    QVERIFY(next.result);
    QCOMPARE(next.yellow.size(), Draw::Count);

    // The sound follows the sweep's timeline or stays silent: in the sweep the fault met, a tick
    // that cannot be on its step is dropped, none is doubled and none comes after the sweep;
    // the next sweep is whole.
    const QString heardText
        = QStringLiteral("from START: %1; from the fault on: %2; the next "
                         "sweep: %3")
              .arg(describe(faulted.whole), describe(faulted.afterFault), describe(next.whole));
    qInfo("%s", qPrintable(heardText));
    QVERIFY2(followsTheSweep(faulted.whole) && followsTheSweep(faulted.afterFault)
                 && followsTheSweep(next.whole) && stepsHeard(next.whole) == ticksAfter,
             qPrintable(heardText));
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
