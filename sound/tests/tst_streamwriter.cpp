#include "streamwriter.h"

#include "streamtime.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace StreamTime;

constexpr double StepMs = 0.5; // the simulation's step
constexpr double RoundTripMs = 1; // a request's answer, a notice
// The stream's buffer as the output asks for it: written this far ahead, asked for in requests
// of at least the second.
constexpr double TargetMs = 100;
constexpr double RequestMs = 20;
// A rewinding sink can no longer change what it is to play this soon.
constexpr double RewindMs = 2;
constexpr double WatchMs = std::chrono::duration<double, std::milli>(StallWatch::Every).count();
// The sweep: ticks 50 ms apart, each asked for as the sweep player asks, as far ahead as the
// sound's lead and 25 ms more, a step before it is due.
constexpr int Ticks = 44;
constexpr double IntervalMs = 50;
constexpr double AskMarginMs = 25;
// A sound heard this close to its time is on time; one that could not be is at most this late.
constexpr double OnTimeMs = 1;
constexpr double MostLateMs
    = std::chrono::duration<double, std::milli>(TickSchedule::MostLate).count();
// Ticks in a row on time are heard this close to a step apart: within the benchmark's ± 1 ms
// for every gap, with the simulation's steps to spare.
constexpr double GapMs = 0.5;
constexpr double Never = std::numeric_limits<double>::infinity();
constexpr int64_t SimulatedFrames = int64_t(12000 / FrameMs);

constexpr int64_t frames(double ms)
{
    return int64_t(std::llround(ms / FrameMs));
}

// A ramp, so that a sound started part way through shows.
std::shared_ptr<const TickSchedule::Samples> tick()
{
    auto samples = std::make_shared<TickSchedule::Samples>(240);
    for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = float(i + 1) / float(samples->size());
    return samples;
}

struct Sink
{
    double latencyMs = 20; // what it holds of what it took
    bool rewinds = true; // gives back what it took until RewindMs before it plays it
    // PipeWire's PulseAudio server: its graph takes this many frames at each cycle's start,
    // heard through the cycle, and its reports tell where the last cycle left the stream.
    int64_t cycleFrames = 0;
};

// What befalls the server while the stream plays (ms of the simulation).
struct Fault
{
    // LateReports: the server asks for data on time, and each report it makes meanwhile
    // reaches the writer noticeMs later, as its thread waits for a core on a busy machine.
    enum Kind { Freeze, Suspend, LateReports } kind;
    double atMs;
    double forMs;
    // How late the server tells of a suspend, and of the sink's waking; how late a report comes.
    double noticeMs = RoundTripMs;
};
using Faults = std::vector<Fault>;
using Spans = std::vector<std::pair<double, double>>;

// A PulseAudio server with one sink, a step at a time, and the stream's writer on it: the
// server asks for data to keep the stream TargetMs ahead of what its sink took, answers reports
// and corks a round trip after they were asked, and takes writes at once. The sink takes from
// the stream as it plays, holding latencyMs of it; a rewinding one lets what it took be written
// again until RewindMs before it plays it, and gives it back at a cork. A start takes startMs.
// A frozen server does nothing while its device plays out what the sink took, then takes all
// the device missed at once, heard at once (it runs past the write index); a suspended sink
// stops, gives back what it took, and plays on once it wakes and the stream runs. A sink of
// whole cycles (PipeWire's) runs its graph from the simulation's start, takes a cycle from the
// running stream at each cycle's start and plays it through that cycle. Every frame's sample is
// kept as it can no longer change, with when it is heard.
class Simulation : public StreamWriter::Server
{
public:
    Simulation(Sink sink, double startMs, Faults faults)
        : m_sink(sink)
        , m_startMs(startMs)
        , m_faults(std::move(faults))
        , m_writer(Rate, *this)
        , m_stream(size_t(SimulatedFrames))
        , m_fixed(size_t(SimulatedFrames), 0.0f)
        , m_heardAt(size_t(SimulatedFrames), std::nan(""))
    {
        m_writer.setRewinds(sink.rewinds);
        if (sink.cycleFrames > 0)
            m_writer.setReports(StreamClock::Reports::WholeCycles);
    }

    StreamWriter &writer() { return m_writer; }
    double nowMs() const { return m_nowMs; }

    // The stream connected, and started once, as the program's warm-up does.
    void connect()
    {
        m_writer.prepare(at(m_nowMs));
        m_writer.ready(at(m_nowMs));
    }

    // A sweep's ticks from startMs, the first due as soon as the lead then lets it be.
    void sweep(double startMs)
    {
        runUntil(startMs);
        const double firstMs = startMs
            + std::chrono::duration<double, std::milli>(
                  m_writer.lead().get().value_or(std::chrono::nanoseconds{}))
                  .count();
        for (int i = 0; i < Ticks; ++i)
            m_dues.push_back(firstMs + i * IntervalMs);
    }

    void runUntil(double untilMs)
    {
        while (m_nowMs < untilMs)
            step();
    }

    const std::vector<double> &dues() const { return m_dues; }

    // The start of each sound heard, when heard; a sound heard from part way through is NaN.
    std::vector<double> onsets() const
    {
        const float head = (*m_tick)[0];
        std::vector<double> heard;
        for (size_t f = 0; f < m_fixed.size(); ++f) {
            if (std::isnan(m_heardAt[f]) || m_fixed[f] == 0 || (f > 0 && m_fixed[f - 1] != 0))
                continue;
            heard.push_back(m_fixed[f] == head ? m_heardAt[f] : std::nan(""));
        }
        return heard;
    }

    // StreamWriter::Server
    void write(const float *data, size_t count, int64_t seek) override
    {
        if (m_frozen) {
            m_queuedWrites.push_back({std::vector<float>(data, data + count), seek});
            return;
        }
        apply(data, count, seek);
    }
    void cork(bool corked) override
    {
        m_ops.push_back({m_nowMs + RoundTripMs, corked ? Op::Cork : Op::Uncork});
    }
    void askReport() override
    {
        const Fault *late = faultNow(Fault::LateReports);
        Op op(m_nowMs + (late ? late->noticeMs : RoundTripMs), Op::Report);
        // PipeWire's server answers at once from where the last cycle left the stream, and a
        // late report tells where the server was when it made it; either takes its time to
        // arrive.
        if (wholeCycles() || late)
            op.report
                = StreamClock::Report{m_read, m_read - m_sink.latencyMs / FrameMs, at(m_nowMs)};
        m_ops.push_back(op);
    }
    void startWatch() override
    {
        // The program's timer runs a little late, by more or less each time.
        m_watchAtMs = m_nowMs + WatchMs + std::fmod(double(++m_watches) * 0.37, 1.0);
    }

private:
    struct Op
    {
        enum Kind { Report, Cork, Uncork, Suspended, Woken } kind;
        double atMs;
        std::optional<StreamClock::Report> report; // the answer, where given when asked
        Op(double at, Kind k) : kind(k), atMs(at) { }
    };

    void apply(const float *data, size_t count, int64_t seek)
    {
        m_writeIndex = std::max<int64_t>(m_writeIndex + seek, 0);
        for (size_t i = 0; i < count; ++i, ++m_writeIndex)
            if (m_writeIndex >= m_fixedUntil && m_writeIndex < SimulatedFrames)
                m_stream[size_t(m_writeIndex)] = data[i];
    }

    // The sink plays on to frame `heard`, having taken up to `read`: what it can no longer
    // change is kept as it is, and heard then, or at once where it catches up.
    void playTo(double heard, double read, bool atOnce = false)
    {
        const double horizon = m_sink.rewinds ? std::min(heard + RewindMs / FrameMs, read) : read;
        for (; m_fixedUntil < std::min<int64_t>(int64_t(horizon), SimulatedFrames); ++m_fixedUntil)
            m_fixed[size_t(m_fixedUntil)] = m_stream[size_t(m_fixedUntil)];
        const auto until = std::min<int64_t>(int64_t(std::ceil(heard)), SimulatedFrames);
        for (auto f = int64_t(std::ceil(m_heard)); f < until; ++f)
            m_heardAt[size_t(f)] = m_nowMs + (atOnce ? 0 : (double(f) - m_heard) * FrameMs);
        m_heard = heard;
        m_read = read;
    }

    bool wholeCycles() const { return m_sink.cycleFrames > 0; }

    // The graph's cycle that starts within this step, if any: a running stream's next frames
    // taken at once, each heard in turn from the cycle's start and the sink's latency.
    void cycle()
    {
        const double startMs = double(m_cycles * m_sink.cycleFrames) * FrameMs;
        if (m_nowMs < startMs)
            return;
        ++m_cycles;
        if (!m_running)
            return;
        const auto from = int64_t(m_read);
        const int64_t to = std::min(from + m_sink.cycleFrames, SimulatedFrames);
        for (int64_t f = from; f < to; ++f) {
            m_fixed[size_t(f)] = m_stream[size_t(f)];
            m_heardAt[size_t(f)] = startMs + m_sink.latencyMs + double(f - from) * FrameMs;
        }
        m_fixedUntil = to;
        m_heard = double(from);
        m_read = double(from + m_sink.cycleFrames);
    }

    const Fault *faultNow(Fault::Kind kind) const
    {
        for (const Fault &f : m_faults)
            if (f.kind == kind && m_nowMs >= f.atMs && m_nowMs < f.atMs + f.forMs)
                return &f;
        return nullptr;
    }

    void step()
    {
        const bool wasFrozen = m_frozen;
        m_frozen = faultNow(Fault::Freeze);
        if (!m_frozen) {
            if (wasFrozen)
                resume();
            serve();
        } else if (m_running) {
            // The device plays on what the sink took, then nothing.
            playTo(std::min(m_heard + StepMs / FrameMs, m_read), m_read);
        }
        // The sink suspended, or awake again, whatever the server does; told a while later.
        const Fault *suspend = faultNow(Fault::Suspend);
        if (bool(suspend) != m_suspended) {
            m_suspended = suspend;
            if (suspend) {
                m_noticeMs = suspend->noticeMs;
                m_running = false;
                // What it took and cannot play yet is given back.
                playTo(m_heard, double(m_fixedUntil));
            } else if (!m_corked) {
                m_startsAtMs = m_nowMs + m_startMs;
            }
            m_ops.push_back({m_nowMs + m_noticeMs, m_suspended ? Op::Suspended : Op::Woken});
        }
        // The program: its watch, and the sweep's requests.
        if (m_watchAtMs <= m_nowMs) {
            m_watchAtMs = Never;
            if (m_writer.running()) {
                m_writer.watch(at(m_nowMs));
                startWatch();
            }
        }
        const double leadMs = std::chrono::duration<double, std::milli>(
                                  m_writer.lead().get().value_or(std::chrono::nanoseconds{}))
                                  .count();
        while (m_asked < m_dues.size()
               && m_dues[m_asked] - m_nowMs <= leadMs + AskMarginMs + IntervalMs)
            m_writer.play(m_tick, at(m_dues[m_asked++]), at(m_nowMs));
        m_nowMs += StepMs;
    }

    // The server again after a freeze: what was written meanwhile, then all the sink missed.
    void resume()
    {
        for (const auto &[data, seek] : m_queuedWrites)
            apply(data.data(), data.size(), seek);
        m_queuedWrites.clear();
        if (m_running) {
            // Where the device is by now, as if it had been fed throughout.
            const double device = m_servedHeard + (m_nowMs - m_servedMs) / FrameMs;
            playTo(device, device + m_sink.latencyMs / FrameMs, true);
        }
    }

    void serve()
    {
        m_servedMs = m_nowMs;
        m_servedHeard = m_heard;
        while (!m_ops.empty() && m_ops.front().atMs <= m_nowMs) {
            const Op op = m_ops.front();
            m_ops.pop_front();
            const auto now = at(m_nowMs);
            switch (op.kind) {
            case Op::Report:
                m_writer.reported(op.report.value_or(StreamClock::Report{
                                      m_read, m_read - m_sink.latencyMs / FrameMs, now}),
                                  now);
                break;
            case Op::Cork:
                m_corked = true;
                m_running = false;
                // It plays what it can no longer give back, and gives back the rest.
                if (!wholeCycles())
                    playTo(double(m_fixedUntil), double(m_fixedUntil));
                m_writer.corkDone();
                break;
            case Op::Uncork:
                m_corked = false;
                m_startsAtMs = m_nowMs + m_startMs;
                m_writer.corkDone();
                break;
            case Op::Suspended:
            case Op::Woken:
                m_writer.suspended(op.kind == Op::Suspended, now);
                break;
            }
        }
        if (!m_corked && !m_running && !m_suspended && m_nowMs >= m_startsAtMs) {
            // It takes what it holds at once, and plays on from where it stood.
            m_running = true;
            if (!wholeCycles())
                playTo(m_heard, m_heard + m_sink.latencyMs / FrameMs);
        }
        if (wholeCycles())
            cycle();
        else if (m_running)
            playTo(m_heard + StepMs / FrameMs, m_heard + (StepMs + m_sink.latencyMs) / FrameMs);
        // Asked for once a request's worth is missing, from the write index on.
        const int64_t missing = int64_t(std::ceil(m_read)) + frames(TargetMs) - m_writeIndex;
        if (missing >= frames(RequestMs))
            m_writer.requested(size_t(missing), at(m_nowMs));
    }

    Sink m_sink;
    double m_startMs;
    Faults m_faults;
    StreamWriter m_writer;
    std::shared_ptr<const TickSchedule::Samples> m_tick = tick();

    double m_nowMs = 0;
    std::vector<double> m_dues;
    size_t m_asked = 0;
    double m_watchAtMs = Never;
    int m_watches = 0;
    std::deque<Op> m_ops;
    std::vector<std::pair<std::vector<float>, int64_t>> m_queuedWrites;
    bool m_frozen = false;
    bool m_suspended = false;
    double m_servedMs = 0; // the last step the server ran
    double m_servedHeard = 0; // where the sink was heard then
    double m_noticeMs = RoundTripMs;

    // The server's stream: as written, and as fixed by the sink.
    std::vector<float> m_stream;
    std::vector<float> m_fixed;
    std::vector<double> m_heardAt;
    int64_t m_writeIndex = 0;
    int64_t m_fixedUntil = 0;
    double m_heard = 0;
    double m_read = 0;
    bool m_corked = true;
    bool m_running = false;
    double m_startsAtMs = Never;
    int64_t m_cycles = 0; // the graph's cycles started so far
};

} // namespace

Q_DECLARE_METATYPE(Sink)
Q_DECLARE_METATYPE(Faults)
Q_DECLARE_METATYPE(Spans)

// The writer of a PulseAudio stream on a simulated server: each tick of a sweep heard on time
// and a step after the one before, from rest, on a sink that rewinds, on one that does not and
// on PipeWire's PulseAudio server; and when the server freezes or the sink is suspended,
// nothing stale heard later, a tick that cannot be on time dropped or at most 25 ms late, and
// the ticks after on time again.
class tst_StreamWriter : public QObject
{
    Q_OBJECT

private slots:
    void ticksHeardOnTime_data();
    void ticksHeardOnTime();
};

void tst_StreamWriter::ticksHeardOnTime_data()
{
    QTest::addColumn<Sink>("sink");
    QTest::addColumn<double>("startMs"); // what a start from rest takes
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<std::vector<double>>("sweepsMs"); // when each sweep starts
    // The ticks due in these spans may be missing, or late up to 25 ms; every other one is on
    // time.
    QTest::addColumn<Spans>("mayMiss");

    const Sink plain;
    const Sink tunnel{100, false};
    QTest::newRow("from rest") << plain << 1.0 << Faults() << std::vector<double>{1500} << Spans();
    QTest::newRow("from rest, a start of 6 ms")
        << plain << 6.0 << Faults() << std::vector<double>{1500} << Spans();
    QTest::newRow("from rest, a 100 ms tunnel")
        << tunnel << 1.0 << Faults() << std::vector<double>{1500} << Spans();
    // PipeWire's PulseAudio server: its reports lie up to a cycle behind, by when in the cycle
    // each is answered. Three sweeps from rest, each longer than the clock's second of reports.
    QTest::newRow("from rest, whole cycles of 1024 frames")
        << Sink{0, false, 1024} << 6.0 << Faults() << std::vector<double>{1500, 5000, 8500}
        << Spans();
    // A busy machine: the server's requests come on time, its reports late. A server that asks
    // for frames has not stalled, and nothing written is taken back.
    QTest::newRow("each report read 70 ms late for 0.6 s")
        << plain << 1.0 << Faults{{Fault::LateReports, 2000, 600, 70}} << std::vector<double>{1500}
        << Spans();
    QTest::newRow("the server frozen 0.4 s") << plain << 1.0 << Faults{{Fault::Freeze, 2300, 400}}
                                             << std::vector<double>{1500} << Spans{{2300, 2800}};
    // It comes back after the sweep, and runs on past what was written.
    QTest::newRow("the server frozen 2 s")
        << plain << 1.0 << Faults{{Fault::Freeze, 2500, 2000}} << std::vector<double>{1500, 5500}
        << Spans{{2500, 4600}};
    QTest::newRow("the tunnel's server frozen 2 s")
        << tunnel << 1.0 << Faults{{Fault::Freeze, 2500, 2000}} << std::vector<double>{1500, 5500}
        << Spans{{2500, 4600}};
    // Told at once, and told late, of a sink suspended mid-sweep past its end.
    QTest::newRow("the sink suspended 1.7 s")
        << plain << 1.0 << Faults{{Fault::Suspend, 2900, 1700}} << std::vector<double>{1500, 5500}
        << Spans{{2900, 4700}};
    QTest::newRow("the sink suspended 1.7 s, told 30 ms late")
        << plain << 1.0 << Faults{{Fault::Suspend, 2900, 1700, 30}}
        << std::vector<double>{1500, 5500} << Spans{{2900, 4700}};
    QTest::newRow("the sink suspended 0.3 s")
        << plain << 1.0 << Faults{{Fault::Suspend, 2400, 300, 30}} << std::vector<double>{1500}
        << Spans{{2400, 2800}};
}

void tst_StreamWriter::ticksHeardOnTime()
{
    QFETCH(Sink, sink);
    QFETCH(double, startMs);
    QFETCH(Faults, faults);
    QFETCH(std::vector<double>, sweepsMs);
    QFETCH(Spans, mayMiss);
    Simulation simulation(sink, startMs, faults);
    simulation.connect();
    for (double at : sweepsMs)
        simulation.sweep(at);
    simulation.runUntil(simulation.dues().back() + 1000);

    const std::vector<double> &dues = simulation.dues();
    const auto excused = [&](double due) {
        return std::any_of(mayMiss.begin(), mayMiss.end(), [&](const auto &span) {
            return due >= span.first && due <= span.second;
        });
    };
    std::vector<double> heardAt(dues.size(), std::nan(""));
    for (double onset : simulation.onsets()) {
        const auto tick = std::find_if(dues.begin(), dues.end(), [&](double due) {
            return onset >= due - OnTimeMs && onset <= due + MostLateMs;
        });
        const size_t i = size_t(tick - dues.begin());
        const bool once = tick != dues.end() && std::isnan(heardAt[i]);
        if (once)
            heardAt[i] = onset;
        QVERIFY2(
            once && (excused(*tick) || onset - *tick <= OnTimeMs),
            qPrintable(
                QStringLiteral("a sound at %1 ms, %2")
                    .arg(onset)
                    .arg(tick == dues.end()
                             ? QStringLiteral("off every tick's time")
                             : QStringLiteral("%1 ms after tick %2's").arg(onset - *tick).arg(i))));
    }
    for (size_t i = 0; i < dues.size(); ++i)
        QVERIFY2(
            !std::isnan(heardAt[i]) || excused(dues[i]),
            qPrintable(QStringLiteral("tick %1, due at %2 ms, not heard").arg(i).arg(dues[i])));
    // Two ticks of a sweep in a row, each on time, are also heard a step apart.
    for (size_t i = 1; i < dues.size(); ++i) {
        const double gap = heardAt[i] - heardAt[i - 1];
        QVERIFY2(
            i % Ticks == 0 || excused(dues[i - 1]) || excused(dues[i])
                || std::abs(gap - IntervalMs) <= GapMs,
            qPrintable(
                QStringLiteral("ticks %1 and %2 heard %3 ms apart").arg(i - 1).arg(i).arg(gap)));
    }
}

QTEST_GUILESS_MAIN(tst_StreamWriter)
#include "tst_streamwriter.moc"
