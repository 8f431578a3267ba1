// Measures the built program as its users meet it: how fast it opens and how much memory it
// takes (against a minimal Qt window), how evenly the sweep ticks, idle and with every core
// busy, what a sweep costs, whether it wakes up at rest, and what reaches the speakers.
// Runs inside tests/session.sh; prints a Markdown report.
#include "avsync.h"
#include "hostilefiles.h"
#include "load.h"
#include "mainwindow.h"
#include "quantile.h"
#include "runningprogram.h"
#include "systemrandomsource.h"
#include "tickrecorder.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

struct Options
{
    QString program;
    QString minimal;
    int startups = 24; // each of the three orders eight times
};

double median(const QList<double> &values)
{
    return quantile(values, 0.5, 0);
}

// Whether a window manager frames the windows, so that the programs' windows are its frames'
// children (tests/session.sh starts openbox for Wine).
bool withWindowManager()
{
    static const bool framed = !qEnvironmentVariableIsEmpty("TAMAKAZU_WINDOW_MANAGER")
        || qEnvironmentVariable("TAMAKAZU_DISPLAY") == QLatin1String("gnome")
        || !qEnvironmentVariableIsEmpty("TAMAKAZU_WINE");
    return framed;
}

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// True once a window of the process is mapped and shows more than one colour: painted. The
// window is a child of the root window, or of its frame where a window manager runs.
bool painted(qint64 pid, xcb_window_t parent = XCB_WINDOW_NONE)
{
    static const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    xcb_connection_t *c = connection();
    const bool top = parent == XCB_WINDOW_NONE;
    if (top)
        parent = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return false;
    bool result = false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !result; ++i) {
        xcb_get_property_reply_t *prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = prop && xcb_get_property_value_length(prop) == 4
            && *static_cast<uint32_t *>(xcb_get_property_value(prop)) == uint32_t(pid);
        const bool named = prop && xcb_get_property_value_length(prop) == 4;
        free(prop);
        if (!ours) {
            if (top && !named && withWindowManager())
                result = painted(pid, children[i]);
            continue;
        }
        xcb_get_window_attributes_reply_t *attrs = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attrs);
        if (!viewable)
            continue;
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (!geometry)
            continue;
        xcb_get_image_reply_t *image
            = xcb_get_image_reply(c,
                                  xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, children[i], 0, 0,
                                                geometry->width, geometry->height, ~0u),
                                  nullptr);
        free(geometry);
        if (image) {
            const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
            const int count = xcb_get_image_data_length(image) / 4;
            for (int p = 1; p < count && !result; ++p)
                result = (pixels[p] & 0xffffff) != (pixels[0] & 0xffffff);
            free(image);
        }
    }
    free(tree);
    return result;
}

long procField(qint64 pid, const char *file, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// User and system CPU time of a process, all threads, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Context switches of every thread: each one a wake-up.
long wakeUps(qint64 pid)
{
    long total = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = QStringLiteral("task/%1/status").arg(task);
        total += procField(pid, qPrintable(file), "voluntary_ctxt_switches:");
        total += procField(pid, qPrintable(file), "nonvoluntary_ctxt_switches:");
    }
    return total;
}

// The ratio of each run: a over b, pairwise.
QList<double> ratios(const QList<double> &a, const QList<double> &b)
{
    QList<double> result;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        result.append(b[i] > 0 ? a[i] / b[i] : 0);
    return result;
}

// "1.12x (IQR 1.09-1.15, 1.02-1.31)": the median, the middle half and the range.
QString spread(QList<double> values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[qsizetype(q * (values.size() - 1) + 0.5)]; };
    return QStringLiteral("%1x (IQR %2-%3, %4-%5)")
        .arg(at(0.5), 0, 'f', 2)
        .arg(at(0.25), 0, 'f', 2)
        .arg(at(0.75), 0, 'f', 2)
        .arg(values.first(), 0, 'f', 2)
        .arg(values.last(), 0, 'f', 2);
}

struct Startup
{
    QList<double> ms;
    QList<double> rssKb;
    QList<double> pssKb;
    QList<double> descriptors;
};

// The descriptors a process holds. Started from here it has the standard three besides its own.
int descriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files).size());
}

// What this process inherited beyond the standard three stays out of the programs it starts.
void keepDescriptorsToItself()
{
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
        if (fd.toInt() > 2)
            fcntl(fd.toInt(), F_SETFD, fcntl(fd.toInt(), F_GETFD) | FD_CLOEXEC);
}

void measureStartup(const QString &program, Startup &into, bool floor)
{
    QProcess process;
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The floors would choose Wayland under a Wayland desktop; the benchmark reads the X server.
    if (floor && !program.endsWith(QLatin1String(".exe"))
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
    }
    QElapsedTimer clock;
    clock.start();
    // A Windows program runs under Wine; the launcher execs Wine's loader, so the process is the
    // program's own (Wine's server and services are not in its memory).
    if (program.endsWith(QLatin1String(".exe")))
        process.start(qEnvironmentVariable("TAMAKAZU_WINE"), {program});
    else
        process.start(program, {});
    if (!process.waitForStarted())
        return;
    while (!painted(process.processId()) && clock.elapsed() < 20000)
        QThread::usleep(500);
    into.ms.append(clock.nsecsElapsed() / 1e6);
    QThread::msleep(700); // settled
    into.rssKb.append(procField(process.processId(), "status", "VmRSS:"));
    into.pssKb.append(procField(process.processId(), "smaps_rollup", "Pss:"));
    into.descriptors.append(descriptors(process.processId()));
    process.kill();
    process.waitForFinished();
}

// Starts the window manager TAMAKAZU_WINDOW_MANAGER names, if any, and waits until it runs.
bool startWindowManager(QProcess &process)
{
    const QString name = qEnvironmentVariable("TAMAKAZU_WINDOW_MANAGER");
    if (!name.isEmpty()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(name, {QStringLiteral("--sm-disable")});
        if (!process.waitForStarted())
            return false;
    }
    static const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    xcb_connection_t *c = connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool running = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
        if (running)
            return true;
        QThread::msleep(50);
    }
    std::fputs("tamakazu-benchmark: the window manager did not start\n", stderr);
    return false;
}

struct SweepTiming
{
    QList<double> gapsMs;
    QList<double> startToResultMs;
};

// The window in this process with the real timer; each tick is timed where it is asked for.
void measureSweeps(int sweeps, SweepTiming &into)
{
    WindowProbe::FakeSound sound;
    MainWindow window(std::make_unique<SystemRandomSource>(), sound);
    window.setWindowTitle(QStringLiteral("benchmark"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    auto *result = WindowProbe::resultLine(window);
    const QList<WindowProbe::FakeSound::Call> &ticks = sound.calls;
    for (int s = 0; s < sweeps; ++s) {
        sound.calls.clear();
        sound.clock.start();
        window.start();
        while (result->text().isEmpty() && sound.clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Ticks are asked for a step ahead, so the last request is not the end.
        into.startToResultMs.append(sound.clock.nsecsElapsed() / 1e6);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            into.gapsMs.append(ticks[i].ms - ticks[i - 1].ms);
        QTest::qWait(200);
    }
}

QList<double> percentiles(const QList<double> &values)
{
    return {quantile(values, 0.5, 0), quantile(values, 0.99, 0), quantile(values, 1, 0)};
}

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown");
}

// The real program: CPU per sweep, wake-ups at rest, what is heard.
int reportSound(int cores, bool withPicture = true)
{
    RunningProgram program;
    if (!program.start())
        return 1;
    QTest::qWait(2000);
    const qint64 pid = program.processId();
    // Ten sweeps: the kernel counts CPU time in 10 ms ticks.
    constexpr int Sweeps = 10;
    double sweepCpu = 0;
    for (int s = 0; s < Sweeps; ++s) {
        const double before = cpuMs(pid);
        program.key(QStringLiteral("alt+s"));
        QTest::qWait(3000);
        sweepCpu += cpuMs(pid) - before;
        QTest::qWait(1000);
    }
    // At rest after sweeps: the sound stream is open, and must be quiet.
    QTest::qWait(1000);
    const long restStart = wakeUps(pid);
    const double restCpu = cpuMs(pid);
    QTest::qWait(10000);
    const double wakeUpsPerSecond = (wakeUps(pid) - restStart) / 10.0;
    const double restCpuMs = cpuMs(pid) - restCpu;
    std::printf("| Figure | Measured | Goal |\n|---|---|---|\n");
    std::printf("| Descriptors held at rest after the sweeps (the sound loaded) | %d | |\n",
                descriptors(pid));
    std::printf("| CPU time of one sweep (mean of %d, all threads) | %.0f ms | |\n", Sweeps,
                sweepCpu / Sweeps);
    std::printf("| Wake-ups at rest after the sweeps (10 s, all threads) | %.1f per second (CPU "
                "%.0f ms) | none |\n\n",
                wakeUpsPerSecond, restCpuMs);

    if (withPicture)
        AvSync::report(cores, 2, 5);
    return 0;
}

// The program against an earlier build of it (TAMAKAZU_BASELINE, with its own minimal window
// in TAMAKAZU_BASELINE_MINIMAL), the four started in turn: each build's ratio to its floor and
// the two builds' ratio, run by run, so that the machine's load in between falls out.
int reportAgainstBaseline(const Options &options)
{
    const QString baseline = qEnvironmentVariable("TAMAKAZU_BASELINE");
    const QString baselineMinimal = qEnvironmentVariable("TAMAKAZU_BASELINE_MINIMAL");
    if (baselineMinimal.isEmpty()) {
        std::fputs("tamakazu-benchmark: TAMAKAZU_BASELINE_MINIMAL is not set\n", stderr);
        return 2;
    }
    const QStringList programs{options.program, options.minimal, baseline, baselineMinimal};
    const auto floor = [](int k) { return k % 2 == 1; };
    std::array<Startup, 4> runs;
    for (int k = 0; k < 4; ++k) // warms the font and file caches for all four
        measureStartup(programs[k], runs[0], floor(k));
    runs = {};
    for (int i = 0; i < options.startups; ++i)
        for (int k = 0; k < 4; ++k) {
            const int which = (i + k) % 4;
            measureStartup(programs[which], runs[which], floor(which));
        }
    std::printf("Start-up and memory against %s: %d interleaved runs of the four; each ratio is "
                "the median of the per-run ratios, with its interquartile range and its range.\n\n"
                "| Figure | タマカズ | Its minimal window | Baseline | Its minimal window | "
                "タマカズ over the baseline | タマカズ's ratio to its floor over the baseline's "
                "|\n|---|---|---|---|---|---|---|\n",
                qPrintable(baseline), options.startups);
    const auto row = [&](const char *figure, QList<double> Startup::*field, double unit,
                         const char *unitName) {
        const QList<double> own = ratios(runs[0].*field, runs[1].*field);
        const QList<double> theirs = ratios(runs[2].*field, runs[3].*field);
        QString cells;
        for (const Startup &run : runs)
            cells += QStringLiteral(" %1 %2 |")
                         .arg(median(run.*field) / unit, 0, 'f', 1)
                         .arg(QLatin1String(unitName));
        std::printf("| %s |%s %s | %s |\n", figure, qPrintable(cells),
                    qPrintable(spread(ratios(runs[0].*field, runs[2].*field))),
                    qPrintable(spread(ratios(own, theirs))));
    };
    row("Start to first painted window (median)", &Startup::ms, 1, "ms");
    row("Memory after start, PSS", &Startup::pssKb, 1024, "MiB");
    row("Memory after start, RSS", &Startup::rssKb, 1024, "MiB");
    row("Descriptors held after start", &Startup::descriptors, 1, "");
    std::printf("\n(Goal: no worse than 1.03x the baseline.)\n\n");
    return 0;
}

// The resident memory of the program over many sweeps, read every 50 (TAMAKAZU_SWEEPS, 300
// unless told): what a long session keeps.
int reportMemoryOverSweeps()
{
    const int sweeps = qEnvironmentVariableIntValue("TAMAKAZU_SWEEPS") > 0
        ? qEnvironmentVariableIntValue("TAMAKAZU_SWEEPS")
        : 300;
    RunningProgram program;
    if (!program.start())
        return 1;
    QTest::qWait(2000);
    const qint64 pid = program.processId();
    std::printf("| Sweeps | RSS | Heap (anonymous RSS) |\n|---|---|---|\n");
    const auto row = [&](int done) {
        std::printf("| %d | %ld KiB | %ld KiB |\n", done, procField(pid, "status", "VmRSS:"),
                    procField(pid, "status", "RssAnon:"));
        std::fflush(stdout);
    };
    row(0);
    for (int s = 1; s <= sweeps; ++s) {
        program.key(QStringLiteral("alt+s"));
        QTest::qWait(2400); // the sweep's 2.2 s and its end
        if (s == 1 || s % 50 == 0)
            row(s);
    }
    return 0;
}

} // namespace

// The program with a hostile tick file (and a slow disk): its peak memory after two sweeps,
// and how long Alt+C then takes to end it.
struct Hostile
{
    long peakKb = 0;
    double exitMs = 0;
    int status = -1;
};

Hostile measureHostile(const QString &files, const QString &file, const QString &slowCalls,
                       int slowMs)
{
    Hostile result;
    QTemporaryDir folder;
    const QString tick = folder.filePath(QStringLiteral("tamakazu.wav"));
    QFile::link(QDir(files).filePath(file), tick);
    RunningProgram program;
    program.setWorkingDirectory(folder.path());
    program.preload(QStringLiteral(TAMAKAZU_SLOWFILE));
    program.setEnvironment(QStringLiteral("TAMAKAZU_SLOW_PATH"), tick);
    program.setEnvironment(QStringLiteral("TAMAKAZU_SLOW_CALLS"), slowCalls);
    program.setEnvironment(QStringLiteral("TAMAKAZU_SLOW_MS"), QString::number(slowMs));
    if (!program.start())
        return result;
    for (int s = 0; s < 2; ++s) {
        program.key(QStringLiteral("alt+s"));
        QTest::qWait(3000);
    }
    result.peakKb = procField(program.processId(), "status", "VmHWM:");
    QElapsedTimer clock;
    clock.start();
    program.key(QStringLiteral("alt+c"));
    result.status = program.waitForExit(60000);
    result.exitMs = clock.nsecsElapsed() / 1e6;
    return result;
}

void reportHostile()
{
    QTemporaryDir files;
    if (!HostileFiles::writeAll(files.path())
        || !QFile::copy(QStringLiteral(TAMAKAZU_TICK), files.filePath(QStringLiteral("tick.wav"))))
        return;
    struct Case
    {
        const char *what;
        QString file, slowCalls;
        int slowMs;
    };
    const Case cases[] = {
        {"the program's own tick", QStringLiteral("tick.wav"), {}, 0},
        {"Vorbis, 64 channels at 192 kHz (22 KB)", HostileFiles::Vorbis64, {}, 0},
        {"FLAC, 8 channels at 655 kHz (56 KB)", HostileFiles::Flac8, {}, 0},
        {"sparse wave, 64 channels at 768 kHz", HostileFiles::SparseWave, {}, 0},
        {"16 GB sparse file after an Ogg header", HostileFiles::HugeOgg, {}, 0},
        {"own tick, stat() hung for 8 s", QStringLiteral("tick.wav"), QStringLiteral("stat"), 8000},
    };
    std::printf("\n| Tick file | Peak RSS after two sweeps | Alt+C to process end | Goal |\n"
                "|---|---|---|---|\n");
    for (const Case &c : cases) {
        const Hostile h = measureHostile(files.path(), c.file, c.slowCalls, c.slowMs);
        std::printf("| %s | %.1f MiB | %.0f ms (status %d) | within 16 MiB of the own tick; "
                    "200 ms |\n",
                    c.what, h.peakKb / 1024.0, h.exitMs, h.status);
    }
    std::printf("\n(The exit time includes xdotool's own start, some 5 to 40 ms.)\n");
}

int main(int argc, char *argv[])
{
    keepDescriptorsToItself();
    // The benchmark reads the X server itself; the programs it starts choose their own platform.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (platform.isNull())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
    Options options;
    options.program = qEnvironmentVariable("TAMAKAZU_PROGRAM");
    options.minimal = qEnvironmentVariable("TAMAKAZU_MINIMAL");
    if (options.program.isEmpty() || options.minimal.isEmpty() || !RunningProgram::available()) {
        std::fputs("tamakazu-benchmark: run it through ./dev bench\n", stderr);
        return 2;
    }
    const int cores = int(std::thread::hardware_concurrency());
    // The busy rows of the sound's measures keep this many cores busy (TAMAKAZU_BUSY_CORES, all
    // unless told): one left free shows what a desktop with one busy program per core but one
    // meets.
    const int busy = qEnvironmentVariableIntValue("TAMAKAZU_BUSY_CORES") > 0
        ? std::min(qEnvironmentVariableIntValue("TAMAKAZU_BUSY_CORES"), cores)
        : cores;
    const QString server = qEnvironmentVariable("TAMAKAZU_SOUND", QStringLiteral("pulseaudio"));
    // The sound part alone, for a second sound server.
    const bool soundOnly = qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("sound");
    std::printf("Machine: %d cores, %s; Qt %s; %s; sound server %s\n\n", cores,
                qPrintable(cpuModel()), qVersion(),
                qPrintable(QDate::currentDate().toString(Qt::ISODate)), qPrintable(server));
    if (soundOnly)
        return reportSound(busy);
    // The sound against the picture alone.
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("avsync")) {
        AvSync::report(busy, 2, 5);
        return 0;
    }
    // First sweeps of fresh programs on a sink of the session's kind (a long cycle, a long
    // latency).
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("sink")) {
        std::printf("Sink: %s\n\n", qPrintable(qEnvironmentVariable("TAMAKAZU_SINK_KIND")));
        AvSync::report(busy, 5, 2);
        return 0;
    }
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("start")) {
        AvSync::reportStart(busy, 5);
        return 0;
    }
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("cpu"))
        return reportSound(cores, false);
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("memory"))
        return reportMemoryOverSweeps();
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("faults")) {
        AvSync::reportServerFaults();
        return 0;
    }

    // A window manager of the caller's choice frames the windows (TAMAKAZU_DISPLAY=gnome has
    // mutter's own).
    QProcess windowManager;
    if (withWindowManager() && !startWindowManager(windowManager))
        return 1;
    // Start-up and memory: the program and the two floors in turn, each run's three starts
    // close together, so the ratio of each run is fair on a machine busy with other work.
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("startup")
        && !qEnvironmentVariableIsEmpty("TAMAKAZU_BASELINE"))
        return reportAgainstBaseline(options);
    const bool wine = qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("wine");
    if (wine)
        options.startups = 6; // each start under Wine takes about a second
    const QString shape = QFileInfo(options.minimal)
                              .dir()
                              .filePath(QStringLiteral("minimalshape")
                                        + (wine ? QStringLiteral(".exe") : QString()));
    const QStringList programs{options.program, options.minimal, shape};
    std::array<Startup, 3> runs;
    for (int k = 0; k < 3; ++k) // warms the font and file caches for all three
        measureStartup(programs[k], runs[0], k > 0);
    runs = {};
    for (int i = 0; i < options.startups; ++i)
        for (int k = 0; k < 3; ++k) // the order turns from run to run
            measureStartup(programs[(i + k) % 3], runs[(i + k) % 3], (i + k) % 3 > 0);
    std::printf("Start-up and memory: %d interleaved runs; each ratio is the median of the "
                "per-run ratios, with its interquartile range and its range (min to max).\n\n",
                options.startups);
    std::printf("| Figure | タマカズ | Minimal window | Ratio | Same-shape window | Ratio |\n"
                "|---|---|---|---|---|---|\n");
    const auto row = [&](const char *figure, QList<double> Startup::*field, double unit,
                         const char *unitName) {
        QString cells;
        for (int floor : {1, 2})
            cells += QStringLiteral(" %1 %2 | %3 |")
                         .arg(median(runs[floor].*field) / unit, 0, 'f', 1)
                         .arg(QLatin1String(unitName))
                         .arg(spread(ratios(runs[0].*field, runs[floor].*field)));
        std::printf("| %s | %.1f %s |%s\n", figure, median(runs[0].*field) / unit, unitName,
                    qPrintable(cells));
    };
    row("Start to first painted window (median)", &Startup::ms, 1, "ms");
    row("Memory after start, PSS", &Startup::pssKb, 1024, "MiB");
    row("Memory after start, RSS", &Startup::rssKb, 1024, "MiB");
    row("Descriptors held after start", &Startup::descriptors, 1, "");
    std::printf("\n(Goals: start-up within 1.2x and memory within 1.15x the minimal window; "
                "within 1.05x the same-shape window.)\n\n");
    if (qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("startup"))
        return 0;
    // The Windows program under Wine: its sound against its picture, measured as on Linux.
    if (wine) {
        AvSync::report(cores, 2, 3);
        std::printf("(Under Wine the goals are 44 of 44 ticks per sweep, gaps 50 ± 3 ms, the "
                    "median of sound minus picture within 5 ms.)\n");
        return 0;
    }

    // The sweep's timing, idle and under load.
    std::printf("| Sweep timing (5 sweeps each) | Tick interval median | 99th percentile | Max | "
                "START to result |\n"
                "|---|---|---|---|---|\n");
    for (bool loaded : {false, true}) {
        SweepTiming timing;
        {
            std::unique_ptr<Load> load(loaded ? new Load(cores) : nullptr);
            QThread::msleep(300);
            measureSweeps(5, timing);
        }
        const QList<double> p = percentiles(timing.gapsMs);
        const QList<double> total = percentiles(timing.startToResultMs);
        std::printf("| %s | %.2f ms | %.2f ms | %.2f ms | %.0f ms median, %.0f ms max |\n",
                    loaded ? qPrintable(QStringLiteral("all %1 cores busy").arg(cores)) : "idle",
                    p[0], p[1], p[2], total[0], total[2]);
    }
    std::printf(
        "\n(The goal is 50 ms between ticks and %d ms from START to the result: %d ticks.)\n\n",
        Sweep::Steps * 50, Sweep::Steps);

    if (const int status = reportSound(busy))
        return status;
    reportHostile();
    return 0;
}
