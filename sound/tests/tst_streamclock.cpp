#include "streamclock.h"

#include "streamtime.h"

#include <QTest>

#include <vector>

namespace {

using namespace StreamTime;

using Reports = std::vector<StreamClock::Report>;

// The frame really heard at a moment: a stream that started at startMs, frozen for the given
// span from freezeMs on.
struct Truth
{
    double startMs = 0;
    double freezeMs = 1e12;
    double frozenMs = 0;
    double frame(double ms) const
    {
        if (ms > freezeMs)
            ms = std::max(freezeMs, ms - frozenMs);
        return (ms - startMs) / FrameMs;
    }
};

// A PulseAudio server's reports: every periodMs, each read a little off its moment (the
// scatter repeats), the sink holding latencyMs of what it took.
Reports steady(const Truth &truth, double fromMs, int count, double periodMs, double latencyMs,
               const std::vector<double> &scatterMs)
{
    Reports reports;
    for (int i = 0; i < count; ++i) {
        const double ms = fromMs + i * periodMs;
        const double heard = truth.frame(ms + scatterMs[size_t(i) % scatterMs.size()]);
        reports.push_back({heard + latencyMs / FrameMs, heard, at(ms)});
    }
    return reports;
}

// PipeWire's PulseAudio server: positions move once a graph cycle, at its start, to where the
// sink will be at the cycle's end; the server has taken a cycle more than that.
Reports cycles(const Truth &truth, double fromMs, int count, double periodMs, double cycleFrames)
{
    Reports reports;
    const double cycleMs = cycleFrames * FrameMs;
    for (int i = 0; i < count; ++i) {
        const double ms = fromMs + i * periodMs;
        const double cycleStart
            = truth.startMs + std::floor((ms - truth.startMs) / cycleMs) * cycleMs;
        const double heard = truth.frame(cycleStart + cycleMs);
        reports.push_back({heard + cycleFrames, heard, at(ms)});
    }
    return reports;
}

// PipeWire's own stream: a report at each cycle's start, exact, the frames handed over ahead of
// what is heard by the graph's delay.
Reports exact(const Truth &truth, double fromMs, int count, double cycleMs, double delayMs)
{
    Reports reports;
    for (int i = 0; i < count; ++i) {
        const double ms = fromMs + i * cycleMs;
        const double heard = truth.frame(ms);
        reports.push_back({heard + delayMs / FrameMs, heard, at(ms)});
    }
    return reports;
}

Reports joined(Reports a, const Reports &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(StreamClock::Reports)

// The stream's clock from report sequences of each server's kind: where it is heard, and what
// can still be changed, as the sound would be placed by it.
class tst_StreamClock : public QObject
{
    Q_OBJECT

private slots:
    void followsReports_data();
    void followsReports();
};

void tst_StreamClock::followsReports_data()
{
    QTest::addColumn<StreamClock::Reports>("kind");
    QTest::addColumn<bool>("rewinds");
    // Reports before the stream's last start (that start the last of them, its heard 0), and
    // after it.
    QTest::addColumn<Reports>("before");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<double>("probeMs");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("heardMs"); // the true position at the probe, as a time
    QTest::addColumn<double>("toleranceMs");
    // The first changeable frame, as the time it is heard: not before the first, at most the
    // second.
    QTest::addColumn<double>("changeableFromMs");
    QTest::addColumn<double>("changeableToMs");

    const Truth plain{0};
    const std::vector<double> scatter{0.1, -0.2, 0.05, 3.0, -0.1, 0.2, 0.0};
    const auto steadyKind = StreamClock::Reports::Steady;
    const auto cyclesKind = StreamClock::Reports::WholeCycles;
    // A stream started at 0 ms from its first frame.
    const Reports fresh{{0, 0, at(0)}};

    QTest::newRow("PulseAudio, a rewinding sink")
        << steadyKind << true << fresh << steady(plain, 20, 20, 50, 80, scatter) << 1000.0 << true
        << 1000.0 << 0.3 << 1004.5 << 1005.5;
    QTest::newRow("PulseAudio, a tunnel sink of 500 ms")
        << steadyKind << false << fresh << steady(plain, 20, 20, 50, 500, scatter) << 1000.0 << true
        << 1000.0 << 0.3 << 1504.5 << 1505.5;
    QTest::newRow("PipeWire, 1024-frame cycles")
        << cyclesKind << false << fresh << cycles(plain, 20, 40, 50, 1024) << 2000.0 << true
        << 2000.0 << 1.0 << 2000.0 << 2000.0 + 2 * 1024 * FrameMs;
    // Reports 50 ms apart see an 85 ms cycle's phase to within 4.7 ms.
    QTest::newRow("PipeWire, 4096-frame cycles")
        << cyclesKind << false << fresh << cycles(plain, 20, 40, 50, 4096) << 2000.0 << true
        << 2000.0 << 5.0 << 2000.0 << 2000.0 + 2 * 4096 * FrameMs;

    const auto exactKind = StreamClock::Reports::Exact;
    const double cycleMs = 2048 * FrameMs;
    QTest::newRow("PipeWire's own stream, 2048-frame cycles")
        << exactKind << false << fresh << exact(plain, 20, 20, cycleMs, 10) << 1000.0 << true
        << 1000.0 << 0.01 << 1010.0 << 1010.1;
    // Moved to a sink that plays 3 ms later, with no delay of its own: followed from its first
    // report, however small the step.
    const Truth later{3};
    QTest::newRow("PipeWire's own stream, moved")
        << exactKind << false << fresh
        << joined(exact(plain, 20, 20, cycleMs, 10), exact(later, 900, 1, cycleMs, 0)) << 920.0
        << true << 917.0 << 0.01 << 917.0 << 917.1;

    // The server stood still 400 ms at 600 ms: the reports after it count, not the line before.
    const Truth frozen{0, 600, 400};
    QTest::newRow("PulseAudio, frozen server")
        << steadyKind << true << fresh
        << joined(steady(frozen, 20, 12, 50, 80, scatter), steady(frozen, 1020, 3, 50, 80, scatter))
        << 1200.0 << true << 800.0 << 0.3 << 804.5 << 805.5;
    // The first report after the freeze: the clock follows it at once.
    QTest::newRow("PulseAudio, frozen server, one report after")
        << steadyKind << true << fresh
        << joined(steady(frozen, 20, 12, 50, 80, scatter), steady(frozen, 1020, 1, 50, 80, scatter))
        << 1030.0 << true << 630.0 << 0.3 << 634.5 << 635.5;
    // One report in whole cycles is read at its cycle's start: up to a cycle ahead.
    QTest::newRow("PipeWire, frozen server, one report after")
        << cyclesKind << false << fresh
        << joined(cycles(frozen, 20, 12, 50, 1024), cycles(frozen, 1020, 1, 50, 1024)) << 1030.0
        << true << 630.0 << 1024 * FrameMs << 630.0 << 630.0 + 2 * 1024 * FrameMs + 5;
    QTest::newRow("PipeWire, frozen server")
        << cyclesKind << false << fresh
        << joined(cycles(frozen, 20, 12, 50, 1024), cycles(frozen, 1020, 20, 50, 1024)) << 2000.0
        << true << 1600.0 << 1.0 << 1600.0 << 1600.0 + 2 * 1024 * FrameMs;

    // Corked at 1000 ms and started again at 1500 ms: the old line is gone; the reports while
    // the stream still stands count for nothing.
    const Truth resumed{500};
    const double stood = plain.frame(1000);
    const Reports before = steady(plain, 20, 19, 50, 80, scatter);
    const Reports restart{{stood + 80 / FrameMs, 0, at(1500)}};
    const Reports still{{stood + 80 / FrameMs, stood, at(1510)},
                        {stood + 80 / FrameMs, stood, at(1530)}};
    QTest::newRow("restart, still standing")
        << steadyKind << true << joined(before, restart) << still << 1540.0 << false << 0.0 << 0.0
        << 0.0 << 0.0;
    QTest::newRow("restart, running again")
        << steadyKind << true << joined(before, restart)
        << joined(still, steady(resumed, 1560, 6, 50, 80, scatter)) << 1900.0 << true << 1400.0
        << 0.3 << 1404.5 << 1405.5;
}

void tst_StreamClock::followsReports()
{
    QFETCH(StreamClock::Reports, kind);
    QFETCH(bool, rewinds);
    QFETCH(Reports, before);
    QFETCH(Reports, reports);
    QFETCH(double, probeMs);
    QFETCH(bool, known);
    QFETCH(double, heardMs);
    QFETCH(double, toleranceMs);
    QFETCH(double, changeableFromMs);
    QFETCH(double, changeableToMs);

    StreamClock clock(Rate, kind);
    clock.setRewinds(rewinds);
    clock.restart(0, at(-1000));
    for (const StreamClock::Report &report : before)
        clock.report(report);
    clock.restart(before.back().taken, before.back().at);
    for (const StreamClock::Report &report : reports)
        clock.report(report);

    QCOMPARE(clock.known(), known);
    const double heard = clock.frameAt(at(probeMs)) * FrameMs;
    QVERIFY2(std::abs(heard - heardMs) <= toleranceMs,
             qPrintable(QStringLiteral("heard %1 ms, not %2 ms").arg(heard).arg(heardMs)));
    const double changeable = double(clock.firstChangeable(at(probeMs))) * FrameMs;
    QVERIFY2(changeable >= changeableFromMs && changeable <= changeableToMs,
             qPrintable(QStringLiteral("first changeable at %1 ms, not within %2-%3 ms")
                            .arg(changeable)
                            .arg(changeableFromMs)
                            .arg(changeableToMs)));
}

QTEST_APPLESS_MAIN(tst_StreamClock)
#include "tst_streamclock.moc"
