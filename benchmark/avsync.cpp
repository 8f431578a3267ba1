/*
 * Measures how closely the tick sounds of a running program follow the cells that change on its
 * board, and prints Markdown tables and notes to stdout. A sweep begins with Alt+S; a cell watch
 * gives the times of the pictures and a recording of the sink gives the times of the ticks, both
 * in monotonic seconds, so the two can be subtracted directly. The helpers turn one sweep into
 * offsets and gaps, and the three report functions pool these over programs, loads and faults. The
 * order within a sweep matters: the watch starts before the key is sent, and the recording is read
 * after the last picture is known.
 */
#include "avsync.h"

#include "cellwatch.h"
#include "load.h"
#include "quantile.h"
#include "runningprogram.h"
#include "sinkrecording.h"

#include <QString>
#include <QStringList>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Length of a freeze in seconds. With steps 50 ms apart it covers about eight of them.
constexpr double Freeze = 0.4;
// Seconds from sending START to the freeze, about twenty 50 ms steps into the sweep.
constexpr double FreezeAfter = 1.0;

// A zero or negative time returns at once, so callers may pass "deadline minus now" without
// checking whether the deadline has already passed.
void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The board's cells on the screen, in the sweep's order.
QList<QRect> boardCells(const RunningProgram &program)
{
    // The rectangles are read once and reused for all sweeps of a program, so the window has to
    // stay where it is between them.
    QList<QRect> cells;
    for (int i = 0; i < 43; ++i)
        cells.append(program.onScreen(QStringLiteral("number(%1)").arg(i)));
    return cells;
}

// Returns the signed distance from the given time to the closest entry, positive when the entry
// comes later: for {1.00, 1.05} and 1.03 it is +0.02. An empty list gives 1e9, which fails the 5
// ms and 25 ms tests below and so counts as not heard.
double nearest(const std::vector<double> &times, double to)
{
    double best = 1e9;
    for (double t : times)
        if (std::abs(t - to) < std::abs(best))
            best = t - to;
    return best;
}

// One sweep as seen and heard, in monotonic seconds.
struct HeardSweep
{
    // Taken just before the key is sent, so times measured from here include the delivery of the
    // key.
    double startAt = 0; // START sent
    // Stays 0 in a sweep without a fault. With a midway action it is the moment that action
    // returned.
    double resumedAt = 0; // SIGCONT, for a frozen sweep
    std::vector<double> steps; // each step's picture
    std::vector<double> ticks; // each tick's start at the sink
    // In runSweep this is filled together with the recorded times, so equal indexes mean the same
    // tick; the sweep in which the server is killed fills this list alone.
    std::vector<double> recorded; // the same on the recording's own samples, from its start
    double pollRate = 0;

    // Sound minus picture, step by step: in order when every tick is there, else the nearest.
    std::vector<double> offsets() const
    {
        // Equal counts pair tick k with step k, so a constant delay of 60 ms shows as 60 ms
        // instead of being matched to a neighbouring tick. With unequal counts the indexes no
        // longer correspond, and a step without a tick closer than 25 ms, half the 50 ms spacing,
        // is left out. The result can then be shorter than the list of steps.
        std::vector<double> result;
        for (size_t k = 0; k < steps.size(); ++k) {
            const double off
                = ticks.size() == steps.size() ? ticks[k] - steps[k] : nearest(ticks, steps[k]);
            if (std::abs(off) < 0.025 || ticks.size() == steps.size())
                result.push_back(off);
        }
        return result;
    }
    std::vector<double> gaps() const
    {
        // Starting at 1 gives an empty result for no tick or a single one, and n - 1 gaps
        // otherwise.
        std::vector<double> result;
        for (size_t i = 1; i < ticks.size(); ++i)
            result.push_back(ticks[i] - ticks[i - 1]);
        return result;
    }
    // Without the reports' mapping: what the sink played between two ticks, in its own frames.
    std::vector<double> recordedGaps() const
    {
        std::vector<double> result;
        for (size_t i = 1; i < recorded.size(); ++i)
            result.push_back(recorded[i] - recorded[i - 1]);
        return result;
    }
};

// Percentage of the values that lie within the given distance of the centre, the limit included;
// all arguments are in the same unit. For gaps of 0.0495, 0.0502 and 0.052 around 0.05 within
// 0.001 it is two of three, 66.7.
double share(const std::vector<double> &values, double centre, double within)
{
    // Avoids dividing zero by zero, so a measurement without values prints as 0%.
    if (values.empty())
        return 0;
    return 100.0
        * double(std::count_if(values.begin(), values.end(),
                               [&](double v) { return std::abs(v - centre) <= within; }))
        / double(values.size());
}

// Runs one sweep from the key to the list of ticks. The freeze flag stops the program itself,
// while the midway action lets a caller disturb something else, such as the sound server, at the
// same point of the sweep.
HeardSweep runSweep(SinkRecording &sink, RunningProgram &program, const QList<QRect> &cells,
                    bool freeze, const std::function<void()> &midway = {})
{
    HeardSweep sweep;
    CellWatch watch(cells);
    // Before the key, or the first cell could change unseen.
    watch.start();
    sweep.startAt = SinkRecording::now();
    program.key(QStringLiteral("alt+s"));
    if (midway) {
        // Subtracting the time already spent sending the key keeps the fault at FreezeAfter from
        // START rather than from the end of that call.
        sleepFor(sweep.startAt + FreezeAfter - SinkRecording::now());
        midway();
        sweep.resumedAt = SinkRecording::now();
    }
    if (freeze) {
        sleepFor(sweep.startAt + FreezeAfter - SinkRecording::now());
        // SIGSTOP cannot be caught, so the program gets no chance to prepare for the pause; it
        // goes on at SIGCONT with its clock 0.4 s further.
        kill(pid_t(program.processId()), SIGSTOP);
        sleepFor(Freeze);
        kill(pid_t(program.processId()), SIGCONT);
        sweep.resumedAt = SinkRecording::now();
    }
    sweep.steps = watch.finish(8);
    sweep.pollRate = watch.pollRate();
    sleepFor(0.35); // the last tick on its way through the monitor
    // Without a step there is no end for the time window, so the tick lists stay empty. Otherwise
    // the window runs 0.3 s past the last picture, which also collects ticks that sound after the
    // sweep has ended; the 0.35 s wait above is longer than that margin.
    if (!sweep.steps.empty())
        for (const SinkRecording::Tick &tick :
             sink.ticks(sweep.startAt, sweep.steps.back() + 0.3)) {
            sweep.ticks.push_back(tick.at);
            // From milliseconds to seconds, the unit of the other lists.
            sweep.recorded.push_back(tick.recordedMs / 1000);
        }
    return sweep;
}

// Calibration: clicks placed at known times, found again in the recording.
std::vector<double> calibrate(SinkRecording &sink)
{
    std::vector<double> times;
    // The clicks need a lead, since their times must still lie ahead when they are handed over.
    // The last one comes 29 x 0.0973 = 2.82 s after the first.
    const double first = SinkRecording::now() + 1.5;
    for (int i = 0; i < 30; ++i)
        times.push_back(first + i * 0.0973);
    if (!sink.playAt(times))
        return {};
    // The margin of 0.2 s on both sides keeps a click that is found early or late inside the
    // searched range.
    const std::vector<double> heard = sink.tickStarts(first - 0.2, times.back() + 0.2);
    std::vector<double> errors;
    // The loop goes over the placed times, not the heard ones, so a click that was lost shows up
    // as a large error instead of vanishing from the result.
    for (double t : times)
        errors.push_back(nearest(heard, t));
    return errors;
}

// The sound server the session started (PulseAudio, or PipeWire's PulseAudio server): a child
// of tests/session.sh, which is this process's parent.
pid_t sessionServer()
{
    // Entries that are not processes drop out because they have no readable stat file or do not
    // match the name and parent below.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The line reads "pid (name) state parent ...". The name may itself hold spaces and
        // brackets, so it is cut from the first opening to the last closing bracket and the rest
        // is split after that. From "812 (pulseaudio) S 790 ..." come the name pulseaudio and the
        // fields S and 790, the parent being fields[1].
        const QByteArray line = stat.readAll();
        const QByteArray name
            = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == getppid()
            && (name == "pulseaudio" || name == "pipewire-pulse"))
            return pid_t(entry.toInt());
    }
    // Callers must test for 0 before signalling: kill() with process 0 reaches the caller's whole
    // process group.
    return 0;
}

// What the faults did to one sweep: ticks heard, the closest two, and the steps heard more than
// 5 ms from their picture (or not at all), from the given time on.
QString describe(const HeardSweep &sweep, double from)
{
    // The starting time limits the step figures alone; the number of ticks and the smallest gap
    // are taken over the whole sweep.
    int off = 0, steps = 0;
    double worst = 0;
    for (double step : sweep.steps) {
        if (step < from)
            continue;
        ++steps;
        const double o = nearest(sweep.ticks, step);
        // A step with no tick closer than 25 ms counts as off below but leaves the worst distance
        // alone, which would otherwise show the distance to some other step's tick.
        if (std::abs(o) < 0.025)
            worst = std::max(worst, std::abs(o));
        off += std::abs(o) > 0.005;
    }
    const std::vector<double> g = sweep.gaps();
    return QStringLiteral("%1 ticks, smallest gap %2 ms; of %3 steps %4 not within 5 ms of a "
                          "tick, the worst heard one %5 ms off")
        .arg(sweep.ticks.size())
        .arg(quantile(g, 0) * 1000, 0, 'f', 1)
        .arg(steps)
        .arg(off)
        .arg(worst * 1000, 0, 'f', 1);
}

} // namespace

namespace AvSync {

// Prints the main table, its notes and the table of program freezes. The idle pass comes first,
// then the busy one, both through the same recording.
void report(int cores, int programs, int sweeps)
{
    SinkRecording sink;
    if (!sink.start()) {
        std::printf("(No sink recording: the sound against the picture is not measured.)\n");
        return;
    }
    const double ms = 1000;
    std::printf("Sound minus picture: each tick's start at the null sink (its monitor recorded, "
                "mapped to CLOCK_MONOTONIC by the server's timing reports) minus the moment its "
                "step's cell turned cyan on the X server (polled with GetImage); %d fresh programs "
                "x %d sweeps, first sweeps included. Calibration: 30 clicks placed at known times "
                "through the same reports, found again in the recording.\n\n",
                programs, sweeps);
    std::printf(
        "| Load | Ticks per sweep | First sweeps with 44 ticks | Ticks after the end | "
        "Steps | Median | p5 | p95 | Max abs | Within ±2 / ±5 ms | "
        "First sweeps, "
        "median | Gaps min-max | Gaps within ±0.5 / ±1 / ±3 ms | START to first cyan, to first "
        "tick (median) | Calibration error median, max | Screen polls |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    // Rows and notes are gathered during the passes and printed afterwards, since text in between
    // would break up the main table.
    std::vector<QString> freezeRows;
    QStringList notes;
    for (bool loaded : {false, true}) {
        // Lives until the end of the pass, so calibration and sweeps run under the same load.
        std::unique_ptr<Load> load(loaded ? new Load(cores) : nullptr);
        sleepFor(0.3);
        std::vector<double> errors = calibrate(sink);
        // The table gives the size of the calibration error, not its direction.
        for (double &e : errors)
            e = std::abs(e);
        std::vector<double> offsets, firstOffsets, gaps, recordedGaps, toCyan, toTick, counts;
        std::vector<HeardSweep> frozen;
        QStringList missed, offGaps;
        int firstWhole = 0, firsts = 0, afterEnd = 0;
        double polls = 0;
        int pollCount = 0;
        for (int p = 0; p < programs; ++p) {
            // A new process for each round makes s == 0 the first sweep of a program. One that
            // does not start is skipped and is missing from the "of" count as well.
            RunningProgram program;
            if (!program.start())
                continue;
            const QList<QRect> cells = boardCells(program);
            // The last program adds two sweeps, one frozen and one after it. With 3 programs and 5
            // sweeps, the third program runs s = 0 to 6, with s = 5 frozen and s = 6 following.
            const bool freezeToo = p == programs - 1;
            for (int s = 0; s < sweeps + (freezeToo ? 2 : 0); ++s) {
                const bool freeze = freezeToo && s == sweeps;
                const HeardSweep sweep = runSweep(sink, program, cells, freeze);
                polls += sweep.pollRate;
                ++pollCount;
                // These two stay out of the pooled figures, which describe undisturbed sweeps;
                // their poll rates are still averaged in. The frozen one is stored first, an order
                // the freeze row relies on.
                if (freeze || (freezeToo && s == sweeps + 1)) {
                    frozen.push_back(sweep);
                } else {
                    const std::vector<double> off = sweep.offsets();
                    offsets.insert(offsets.end(), off.begin(), off.end());
                    if (s == 0)
                        firstOffsets.insert(firstOffsets.end(), off.begin(), off.end());
                    counts.push_back(double(sweep.ticks.size()));
                    if (s == 0) {
                        ++firsts;
                        firstWhole += sweep.ticks.size() == 44;
                    }
                    if (!sweep.steps.empty())
                        afterEnd += int(
                            std::count_if(sweep.ticks.begin(), sweep.ticks.end(), [&](double t) {
                                // Later than half a tick spacing after the last picture, so the
                                // tick belongs to no step.
                                return t > sweep.steps.back() + 0.025;
                            }));
                    // Which steps were not heard within 25 ms, for the notes.
                    for (size_t k = 0; k < sweep.steps.size(); ++k)
                        if (std::abs(nearest(sweep.ticks, sweep.steps[k])) > 0.025)
                            missed.append(QStringLiteral("program %1 sweep %2 step %3")
                                              .arg(p + 1)
                                              .arg(s + 1)
                                              .arg(k));
                    const std::vector<double> g = sweep.gaps();
                    gaps.insert(gaps.end(), g.begin(), g.end());
                    const std::vector<double> r = sweep.recordedGaps();
                    recordedGaps.insert(recordedGaps.end(), r.begin(), r.end());
                    // Which gaps were off 50 ms by more than 1 ms, for the notes.
                    for (size_t k = 0; k < g.size(); ++k)
                        if (std::abs(g[k] - 0.05) > 0.001)
                            offGaps.append(QStringLiteral("%1 ms (program %2 sweep %3 gap %4)")
                                               .arg(g[k] * 1000, 0, 'f', 2)
                                               .arg(p + 1)
                                               .arg(s + 1)
                                               .arg(k + 1));
                    // An empty list has no front(), so a sweep without pictures adds nothing here.
                    if (!sweep.steps.empty())
                        toCyan.push_back(sweep.steps.front() - sweep.startAt);
                    if (!sweep.ticks.empty())
                        toTick.push_back(sweep.ticks.front() - sweep.startAt);
                }
                sleepFor(1.0); // long enough for the stream to rest between sweeps
            }
        }
        // The signed offsets show whether sound leads or lags; the largest deviation needs the
        // magnitudes, as an early tick is negative.
        std::vector<double> absOffsets;
        for (double o : offsets)
            absOffsets.push_back(std::abs(o));
        const QString what
            = loaded ? QStringLiteral("%1 cores busy").arg(cores) : QStringLiteral("idle");
        const QString state = loaded ? QStringLiteral("busy") : QStringLiteral("idle");
        // The step count is the number of offsets, so where ticks and steps differ in number,
        // steps without a near tick are not in it or in the percentages; the notes list them. The
        // limits passed to share() are in seconds, while the quantiles are converted to
        // milliseconds.
        std::printf(
            "| %s | %.0f-%.0f | %d of %d | %d | %zu | %.1f ms | %.1f | %.1f | %.1f | %.1f%% / "
            "%.1f%% | "
            "%.1f "
            "ms | %.1f-%.1f "
            "ms "
            "| %.1f%% / %.1f%% / %.1f%% | %.1f, %.1f ms | %.2f, %.2f ms | %s |\n",
            qPrintable(what), quantile(counts, 0), quantile(counts, 1.0), firstWhole, firsts,
            afterEnd, offsets.size(), quantile(offsets, 0.5) * ms, quantile(offsets, 0.05) * ms,
            quantile(offsets, 0.95) * ms, quantile(absOffsets, 1.0) * ms, share(offsets, 0, 0.002),
            share(offsets, 0, 0.005), quantile(firstOffsets, 0.5) * ms, quantile(gaps, 0) * ms,
            quantile(gaps, 1.0) * ms, share(gaps, 0.05, 0.0005), share(gaps, 0.05, 0.001),
            share(gaps, 0.05, 0.003), quantile(toCyan, 0.5) * ms, quantile(toTick, 0.5) * ms,
            quantile(errors, 0.5) * ms, quantile(errors, 1.0) * ms,
            pollCount ? qPrintable(QString::number(polls / pollCount, 'f', 0)) : "-");
        notes.append(QStringLiteral("%1, gaps outside 50 ± 1 ms: %2 of %3%4")
                         .arg(state)
                         .arg(offGaps.size())
                         .arg(gaps.size())
                         .arg(offGaps.isEmpty()
                                  ? QString()
                                  : QStringLiteral(": ") + offGaps.join(QStringLiteral(", "))));
        // These gaps do not depend on the mapping to the monotonic clock, so a deviation seen in
        // the mapped gaps but not here comes from the mapping and not from the playback.
        const auto recordedOff = std::count_if(recordedGaps.begin(), recordedGaps.end(),
                                               [](double g) { return std::abs(g - 0.05) > 0.001; });
        notes.append(QStringLiteral("%1, the same gaps on the recording's own samples: %2-%3 ms, "
                                    "%4 of %5 outside 50 ± 1 ms")
                         .arg(state)
                         .arg(quantile(recordedGaps, 0) * ms, 0, 'f', 2)
                         .arg(quantile(recordedGaps, 1.0) * ms, 0, 'f', 2)
                         .arg(recordedOff)
                         .arg(recordedGaps.size()));
        notes.append(QStringLiteral("%1, sound minus picture within ±2 ms: %2% of %3 steps")
                         .arg(state)
                         .arg(share(offsets, 0, 0.002), 0, 'f', 1)
                         .arg(offsets.size()));
        if (!missed.isEmpty())
            notes.append(QStringLiteral("%1, no tick within 25 ms: %2")
                             .arg(state)
                             .arg(missed.join(QStringLiteral(", "))));
        // Fewer than two means the last program did not start, and this load then gets no freeze
        // row.
        if (frozen.size() == 2) {
            // Steps after the resume that are not within 5 ms of their tick.
            const HeardSweep &f = frozen[0];
            int off = 0;
            // Starting from the size makes the later subtraction 0 when no step follows the
            // resume. With 43 steps and the first one after the resume at index 21, the row says
            // "of 22".
            size_t resumedStep = f.steps.size();
            for (size_t k = 0; k < f.steps.size(); ++k) {
                if (f.steps[k] < f.resumedAt)
                    continue;
                resumedStep = std::min(resumedStep, k);
                off += std::abs(nearest(f.ticks, f.steps[k])) > 0.005;
            }
            // The gaps are taken within each sweep and joined afterwards, so the pause between the
            // two sweeps does not appear as a gap.
            std::vector<double> g = f.gaps();
            const std::vector<double> g2 = frozen[1].gaps();
            g.insert(g.end(), g2.begin(), g2.end());
            freezeRows.push_back(QStringLiteral("| %1 | %2, %3 | %4 ms | %5 of %6 |")
                                     .arg(what)
                                     .arg(f.ticks.size())
                                     .arg(frozen[1].ticks.size())
                                     .arg(quantile(g, 0) * ms, 0, 'f', 1)
                                     .arg(off)
                                     .arg(f.steps.size() - resumedStep));
        }
    }
    std::printf(
        "\n(Goals: within ±5 ms for 99%% of steps idle, 95%% busy, median within ±2 ms; "
        "every gap 50 ± 1 ms idle, ± 3 ms busy (PipeWire's own stream: ± 0.5 ms, and 99.5%% "
        "within ±2 ms); the first tick within 5 ms of the first "
        "cyan cell. The detector finds a tick %.2f ms into its sound, which is taken off. "
        "%s)\n\n",
        SinkRecording::detectorDelay() * ms,
        sink.onPipeWire() ? "PipeWire: frames mapped by the lower envelope of its reports"
                          : "PulseAudio: frames mapped by the median of its reports");
    for (const QString &note : std::as_const(notes))
        std::printf("(%s.)\n\n", qPrintable(note));
    std::printf("| A %.1f s freeze (SIGSTOP, SIGCONT) %.1f s into a sweep | Ticks in that sweep, "
                "the next | Smallest gap | Steps after the resume more than 5 ms off their tick "
                "|\n|---|---|---|---|\n",
                Freeze, FreezeAfter);
    for (const QString &row : freezeRows)
        std::printf("%s\n", qPrintable(row));
    std::printf("\n(Goals: 44 ticks in both, none under 25 ms apart, back on the pictures within "
                "one step.)\n\n");
}

// Times START to the first picture. It never creates a recording, because a client on the server
// could keep the sink awake; SinkRecording serves here just for its clock.
void reportStart(int cores, int programs)
{
    // Nobody else on the sound server: no recorder, the picture only, as a user's desktop at
    // rest has it.
    std::printf("START to the first cyan cell on the X server, with no other client on the sound "
                "server (nothing records): %d fresh programs per column, START (Alt+S) the first "
                "input, at once when the window is up or 3 s later; sweeps 2 and 3 of the first, "
                "2 s and 7 s (the sink suspended by then) after the sweep before.\n\n| Load | "
                "Sweep 1, at once | Sweep 1, 3 s after the window | Sweep 2 | Sweep 3 "
                "|\n|---|---|---|---|---|\n",
                programs);
    for (bool loaded : {false, true}) {
        std::unique_ptr<Load> load(loaded ? new Load(cores) : nullptr);
        sleepFor(0.3);
        // One list for each column of the table, in its order and, unlike in report(), already in
        // milliseconds.
        std::array<std::vector<double>, 4> toCyan;
        // Even rounds press START at once and run three sweeps, odd rounds wait 3 s and run one,
        // so both kinds are spread evenly over the pass.
        for (int p = 0; p < 2 * programs; ++p) {
            const bool later = p % 2 == 1;
            RunningProgram program;
            if (!program.start())
                continue;
            const QList<QRect> cells = boardCells(program);
            if (later)
                sleepFor(3.0);
            for (int s = 0; s < (later ? 1 : 3); ++s) {
                CellWatch watch(cells);
                watch.start();
                const double startAt = SinkRecording::now();
                program.key(QStringLiteral("alt+s"));
                const std::vector<double> steps = watch.finish(8);
                // The first sweep goes to column 0, or to column 1 for a program that waited;
                // sweeps s = 1 and 2 of the others go to columns 2 and 3. A sweep without a
                // picture is left out.
                if (!steps.empty())
                    toCyan[size_t(later        ? 1
                                      : s == 0 ? 0
                                               : s + 1)]
                        .push_back((steps.front() - startAt) * 1000);
                if (!later)
                    sleepFor(s == 0 ? 4.2 : 9.2);
            }
        }
        QString row
            = loaded ? QStringLiteral("| %1 cores busy |").arg(cores) : QStringLiteral("| idle |");
        for (const std::vector<double> &ms : toCyan)
            row += QStringLiteral(" %1 ms median, %2-%3 |")
                       .arg(quantile(ms, 0.5), 0, 'f', 0)
                       .arg(quantile(ms, 0), 0, 'f', 0)
                       .arg(quantile(ms, 1), 0, 'f', 0);
        std::printf("%s\n", qPrintable(row));
        // Makes the idle row visible before the long busy pass, also when stdout is a file or a
        // pipe and thus fully buffered.
        std::fflush(stdout);
    }
    std::printf("\n(Goal: every one within 100 ms on PulseAudio and on PipeWire at 1024 frames. "
                "The time includes xdotool's key, about 25 ms.)\n\n");
}

// Disturbs the sound server instead of the program: first a pause, then a kill and restart. The
// same program runs throughout, so the later sweeps show whether it recovers its sound.
void reportServerFaults()
{
    const pid_t server = sessionServer();
    RunningProgram program;
    // The server is tested first, so no program is started when there is nothing to signal.
    if (!server || !program.start())
        return;
    // A key first, so the sound is in before START.
    program.key(QStringLiteral("shift"));
    sleepFor(1.5);
    const QList<QRect> cells = boardCells(program);
    std::printf("| The sound server, %.1f s into a sweep | That sweep, from the fault on | The "
                "next sweep |\n|---|---|---|\n",
                FreezeAfter);
    {
        // This recording ends with the block, before the server it is connected to is killed.
        SinkRecording sink;
        if (!sink.start())
            return;
        // The freeze flag is off because the program must keep running while the server is
        // stopped. The time of resuming is taken right after SIGCONT, so taking Freeze off it
        // gives roughly the moment of the SIGSTOP, from which the steps are judged.
        const HeardSweep frozen = runSweep(sink, program, cells, false, [&] {
            kill(server, SIGSTOP);
            sleepFor(Freeze);
            kill(server, SIGCONT);
        });
        sleepFor(1.0);
        const HeardSweep next = runSweep(sink, program, cells, false);
        std::printf("| frozen for %.1f s (SIGSTOP, SIGCONT) | %s | %s |\n", Freeze,
                    qPrintable(describe(frozen, frozen.resumedAt - Freeze)),
                    qPrintable(describe(next, 0)));
    }
    sleepFor(1.0);
    // Killed and started again as the session started it; only PulseAudio keeps its null sink
    // in its own command line.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(server));
    QFile environ(QStringLiteral("/proc/%1/environ").arg(server));
    // Both must be read while the server is alive, as its /proc folder goes with the process.
    if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
        return;
    // The arguments are separated and ended by NUL bytes, so "pulseaudio\0-n\0" splits into three
    // parts, the last one empty; the loop below removes such empty ends.
    QList<QByteArray> args = cmdline.readAll().split('\0');
    if (!args.first().endsWith("pulseaudio"))
        return;
    while (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    // Split at the first equals sign, so a value may contain more of them: A=b=c sets A to b=c.
    QProcessEnvironment env;
    for (const QByteArray &pair : environ.readAll().split('\0'))
        if (pair.contains('='))
            env.insert(QString::fromLocal8Bit(pair.left(pair.indexOf('='))),
                       QString::fromLocal8Bit(pair.mid(pair.indexOf('=') + 1)));
    // The new server is a child of this process, not of the session, so this function has to stop
    // it on the ways out after the start. sessionServer() would not find it.
    QProcess again;
    again.setProcessEnvironment(env);
    again.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments;
    for (qsizetype i = 1; i < args.size(); ++i)
        arguments.append(QString::fromLocal8Bit(args[i]));
    // The recording is of the restarted server's monitor, from its start on.
    CellWatch watch(cells);
    // The steps of runSweep are spelled out here because the recording can begin only once the new
    // server runs, in the middle of the sweep.
    watch.start();
    const double startAt = SinkRecording::now();
    program.key(QStringLiteral("alt+s"));
    sleepFor(startAt + FreezeAfter - SinkRecording::now());
    kill(server, SIGKILL);
    again.start(QString::fromLocal8Bit(args.first()), arguments);
    // Steps are judged from here on, so those shown while the server is still starting count as
    // not heard.
    const double restartedAt = SinkRecording::now();
    // Until the restarted server takes connections.
    std::unique_ptr<SinkRecording> recorder;
    // At most 50 tries with 50 ms after a failed one, at least 2.5 s in all. A failed recorder is
    // destroyed before the next is made, and the watch started above still covers the sweep
    // meanwhile.
    for (int attempt = 0; attempt < 50 && !recorder; ++attempt) {
        recorder = std::make_unique<SinkRecording>();
        if (!recorder->start()) {
            recorder.reset();
            sleepFor(0.05);
        }
    }
    HeardSweep killed;
    killed.startAt = startAt;
    killed.steps = watch.finish(8);
    if (!recorder) {
        std::printf("| killed (SIGKILL) and started again | (not measured: the server took no "
                    "connection) | |\n");
        again.kill();
        again.waitForFinished();
        return;
    }
    SinkRecording &sink = *recorder;
    sleepFor(0.35);
    // Nothing before the restart can be in this recording, so the search begins there instead of
    // at START.
    if (!killed.steps.empty())
        killed.ticks = sink.tickStarts(restartedAt, killed.steps.back() + 0.3);
    sleepFor(1.0);
    const HeardSweep next = runSweep(sink, program, cells, false);
    std::printf("| killed (SIGKILL) and started again | %s | %s |\n",
                qPrintable(describe(killed, restartedAt)), qPrintable(describe(next, 0)));
    // The recorder disconnects before its server is stopped; the sink reference above must not be
    // used after this.
    recorder.reset();
    again.kill();
    again.waitForFinished();
}

} // namespace AvSync
