// Measures the built program as its users meet it: how fast it opens and how much memory it
// takes (against a minimal Qt window), how evenly the sweep ticks, idle and with every core
// busy, what a sweep costs, whether it wakes up at rest, and what reaches the speakers.
// Runs inside tests/session.sh; prints a Markdown report.
#include "main_window/topform.h"
#include "platform/systemrandomsource.h"
#include "runningprogram.h"
#include "tickrecorder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

struct Options
{
    QString program;
    QString minimal;
    int startups = 20;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

// True once a window of the process is mapped and shows more than one colour: painted.
bool painted(qint64 pid)
{
    static const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    xcb_connection_t *c = connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return false;
    bool result = false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !result; ++i) {
        xcb_get_property_reply_t *prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = prop && xcb_get_property_value_length(prop) == 4
            && *static_cast<uint32_t *>(xcb_get_property_value(prop)) == uint32_t(pid);
        free(prop);
        if (!ours)
            continue;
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

struct Startup
{
    QList<double> ms;
    QList<double> rssKb;
    QList<double> pssKb;
};

void measureStartup(const QString &program, Startup &into)
{
    QProcess process;
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted())
        return;
    while (!painted(process.processId()) && clock.elapsed() < 20000)
        QThread::usleep(500);
    into.ms.append(clock.nsecsElapsed() / 1e6);
    QThread::msleep(700); // settled
    into.rssKb.append(procField(process.processId(), "status", "VmRSS:"));
    into.pssKb.append(procField(process.processId(), "smaps_rollup", "Pss:"));
    process.kill();
    process.waitForFinished();
}

struct SweepTiming
{
    QList<double> gapsMs;
    QList<double> startToResultMs;
};

// The window in this process with the real timer; each tick is timed where it plays its sound.
void measureSweeps(int sweeps, SweepTiming &into)
{
    QElapsedTimer clock;
    QList<double> ticks;
    topform window(std::make_unique<SystemRandomSource>(), [&](const char *, void *, unsigned) {
        ticks.append(clock.nsecsElapsed() / 1e6);
        return 1;
    });
    window.setWindowTitle(QStringLiteral("benchmark"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    auto *result = window.findChild<QLabel *>(QStringLiteral("Label2"));
    for (int s = 0; s < sweeps; ++s) {
        ticks.clear();
        clock.start();
        window.Command2_Click();
        while (result->text().isEmpty() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        into.startToResultMs.append(ticks.isEmpty() ? 0 : ticks.last());
        for (qsizetype i = 1; i < ticks.size(); ++i)
            into.gapsMs.append(ticks[i] - ticks[i - 1]);
        QTest::qWait(200);
    }
}

QList<double> percentiles(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {0, 0, 0};
    const auto at = [&](double q) {
        return values[std::min<qsizetype>(values.size() - 1, qsizetype(q * values.size()))];
    };
    return {at(0.5), at(0.99), values.last()};
}

class Load
{
public:
    explicit Load(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            auto *p = new QProcess;
            p->start(QStringLiteral("sh"), {"-c", "while :; do :; done"});
            m_workers.append(p);
        }
    }
    ~Load()
    {
        for (QProcess *p : std::as_const(m_workers)) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }

private:
    QList<QProcess *> m_workers;
};

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown");
}

// What reaches the null sink's monitor, sweep by sweep, from a freshly started program whose
// first START comes as soon as its window shows.
struct Heard
{
    QList<int> ticks;
    QList<double> gapsMs;
    QList<double> toFirstCellMs;
    QList<double> toFirstTickMs;
};

bool cellIsCyan(const QRect &cell)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, cell.x(), cell.y(), cell.width(), cell.height())
                             .toImage();
    int cyan = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            cyan += c.red() < 80 && c.green() > 200 && c.blue() > 200;
        }
    return cyan > 20;
}

void measureHeard(int sweeps, Heard &into)
{
    RunningProgram program;
    TickRecorder recorder;
    for (int s = 0; s < sweeps; ++s) {
        if (!recorder.start())
            return;
        if (s == 0 && !program.start())
            return;
        const QRect first = program.onScreen(QStringLiteral("number(0)"));
        QElapsedTimer clock;
        clock.start();
        const double pressedAt = recorder.recordedMs();
        program.key(QStringLiteral("alt+s"));
        while (!cellIsCyan(first) && clock.elapsed() < 2000)
            QThread::usleep(500);
        into.toFirstCellMs.append(clock.nsecsElapsed() / 1e6);
        QTest::qWait(2700);
        const QList<double> onsets = recorder.stop();
        into.ticks.append(int(onsets.size()));
        if (!onsets.isEmpty())
            into.toFirstTickMs.append(onsets.first() - pressedAt);
        for (qsizetype i = 1; i < onsets.size(); ++i)
            into.gapsMs.append(onsets[i] - onsets[i - 1]);
        QTest::qWait(700); // the stream corks, as between a user's sweeps
    }
}

// The real program: CPU per sweep, wake-ups at rest, what is heard.
int reportSound(int cores, const QString &server)
{
    RunningProgram program;
    if (!program.start())
        return 1;
    QTest::qWait(2000);
    const qint64 pid = program.processId();
    const long restStart = wakeUps(pid);
    const double restCpu = cpuMs(pid);
    QTest::qWait(10000);
    const double wakeUpsPerSecond = (wakeUps(pid) - restStart) / 10.0;
    const double restCpuMs = cpuMs(pid) - restCpu;

    QList<double> sweepCpu;
    for (int s = 0; s < 3; ++s) {
        const double before = cpuMs(pid);
        program.key(QStringLiteral("alt+s"));
        QTest::qWait(3000);
        sweepCpu.append(cpuMs(pid) - before);
        QTest::qWait(1000);
    }
    std::printf("| Figure | Measured | Goal |\n|---|---|---|\n");
    std::printf("| CPU time of one sweep (median of 3, all threads) | %.0f ms | |\n",
                median(sweepCpu));
    std::printf(
        "| Wake-ups at rest (10 s, all threads) | %.1f per second (CPU %.0f ms) | none |\n\n",
        wakeUpsPerSecond, restCpuMs);

    std::printf("| Heard on %s (5 sweeps, the first right after start) | Ticks per sweep | "
                "Spacing min | median | 99th percentile | max | START to first cell | START to "
                "first tick heard |\n|---|---|---|---|---|---|---|---|\n",
                qPrintable(server));
    for (bool loaded : {false, true}) {
        Heard heard;
        {
            std::unique_ptr<Load> load(loaded ? new Load(cores) : nullptr);
            QThread::msleep(300);
            measureHeard(5, heard);
        }
        QStringList ticks;
        for (int n : std::as_const(heard.ticks))
            ticks.append(QString::number(n));
        const QList<double> g = percentiles(heard.gapsMs);
        const QList<double> cell = percentiles(heard.toFirstCellMs);
        const QList<double> tick = percentiles(heard.toFirstTickMs);
        std::printf("| %s | %s of 44 | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.0f ms median, "
                    "%.0f ms max | %.0f ms median, %.0f ms max |\n",
                    loaded ? qPrintable(QStringLiteral("all %1 cores busy").arg(cores)) : "idle",
                    qPrintable(ticks.join(QStringLiteral(", "))),
                    heard.gapsMs.isEmpty()
                        ? 0
                        : *std::min_element(heard.gapsMs.begin(), heard.gapsMs.end()),
                    g[0], g[1], g[2], cell[0], cell[2], tick[0], tick[2]);
    }
    std::printf("\n(Goal: every gap within 50 ± 1 ms idle, 50 ± 3 ms busy; 44 of 44 every sweep. "
                "START is a key press through xdotool; the first tick is timed on the recording, "
                "which lags the sink by its own latency.)\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Options options;
    options.program = qEnvironmentVariable("TAMAKAZU_PROGRAM");
    options.minimal = qEnvironmentVariable("TAMAKAZU_MINIMAL");
    if (options.program.isEmpty() || options.minimal.isEmpty() || !RunningProgram::available()) {
        std::fputs("tamakazu-benchmark: run it through ./dev bench\n", stderr);
        return 2;
    }
    const int cores = int(std::thread::hardware_concurrency());
    const QString server = qEnvironmentVariable("TAMAKAZU_SOUND", QStringLiteral("pulseaudio"));
    // The sound part alone, for a second sound server.
    const bool soundOnly = qEnvironmentVariable("TAMAKAZU_BENCH") == QLatin1String("sound");
    std::printf("Machine: %d cores, %s; Qt %s; %s; sound server %s\n\n", cores,
                qPrintable(cpuModel()), qVersion(),
                qPrintable(QDate::currentDate().toString(Qt::ISODate)), qPrintable(server));
    if (soundOnly)
        return reportSound(cores, server);

    // Start-up and memory, both programs in turn.
    Startup ours, floor;
    measureStartup(options.program, ours); // warms the font and file caches for both
    measureStartup(options.minimal, floor);
    ours = floor = Startup();
    for (int i = 0; i < options.startups; ++i) {
        measureStartup(options.program, ours);
        measureStartup(options.minimal, floor);
    }
    const double timeRatio = median(ours.ms) / median(floor.ms);
    const double memoryRatio = median(ours.pssKb) / median(floor.pssKb);
    std::printf(
        "| Figure | タマカズ | Minimal Qt window | Ratio | Goal |\n|---|---|---|---|---|\n");
    std::printf("| Start to first painted window (median of %d) | %.1f ms | %.1f ms | %.2fx | "
                "within 1.25x |\n",
                options.startups, median(ours.ms), median(floor.ms), timeRatio);
    std::printf("| Memory after start, PSS | %.1f MiB | %.1f MiB | %.2fx | within 1.3x |\n",
                median(ours.pssKb) / 1024, median(floor.pssKb) / 1024, memoryRatio);
    std::printf("| Memory after start, RSS | %.1f MiB | %.1f MiB | %.2fx | |\n\n",
                median(ours.rssKb) / 1024, median(floor.rssKb) / 1024,
                median(ours.rssKb) / median(floor.rssKb));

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
        "\n(The goal is 50 ms between ticks and 2200 ms from START to the result: 44 ticks.)\n\n");

    return reportSound(cores, server);
}
