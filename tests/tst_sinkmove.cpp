#include "clickstream.h"
#include "sinkrecording.h"
#include "soundfile.h"
#include "systemoutput.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Ticks all asked for at once, so that every one is placed before the move; far enough apart
// that the move falls between two, and each is told from its neighbours by its time alone.
constexpr int Ticks = 24;
constexpr double StepS = 0.1;
constexpr int64_t StepFrames = SoundFile::Rate / 10;
// The stream moves to the other sink this long after this tick began, once its loud part (20
// ms) is over: PipeWire's server has moved the stream up to 25 ms later, and what the old sink
// has taken of it then (up to a graph cycle, 21 ms) holds none of the next tick.
constexpr int MoveAfter = 11;
constexpr double MoveAtS = 0.02;
// The new sink's first reports are off for a few hundred milliseconds: the ticks it plays
// meanwhile show whether any were placed again by them.
constexpr int TicksAfterMove = 6;
// Ticks that stay where they were written keep their spacing to the sample on a sink; the
// schedule moves a tick only by more than this.
constexpr double UnevenMs = 0.5;

const QString OtherSink = QStringLiteral("tamakazu_other");
// A sink of another latency that plays into the other sink, recorded there: a PulseAudio tunnel,
// as a network sink is, which takes tens of milliseconds at a time and does not rewind.
const QString TunnelSink = QStringLiteral("tamakazu_tunnel");
constexpr int TunnelLatencyMs = 100;

// pactl's output, or nothing when it fails.
std::optional<QString> pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of `pactl list short what`, in columns.
QList<QStringList> listed(const QString &what)
{
    QList<QStringList> lines;
    for (const QString &line : pactl({"list", "short", what}).value_or(QString()).split('\n'))
        lines.append(line.split('\t'));
    return lines;
}

QString sinkIndex(const QString &name)
{
    for (const QStringList &sink : listed(QStringLiteral("sinks")))
        if (sink.size() > 1 && sink[1] == name)
            return sink[0];
    return {};
}

// Waits, at most 10 s, until the sink reads the given state (pactl list short sinks), if any.
bool waitForState(const QString &name, const QString &state)
{
    return state.isEmpty()
        || QTest::qWaitFor(
               [&] {
                   for (const QStringList &sink : listed(QStringLiteral("sinks")))
                       if (sink.size() > 4 && sink[1] == name && sink[4].trimmed() == state)
                           return true;
                   return false;
               },
               10000);
}

// The index of the playback stream of the application with that id.
QString sinkInputOf(const QString &applicationId)
{
    const QRegularExpression header(QStringLiteral("^Sink Input #(\\d+)"));
    const QString property = QStringLiteral("application.id = \"%1\"").arg(applicationId);
    QString index;
    for (const QString &line : pactl({"list", "sink-inputs"}).value_or(QString()).split('\n')) {
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch())
            index = m.captured(1);
        else if (line.trimmed() == property)
            return index;
    }
    return {};
}

// A connection of its own to the sound server that moves a stream at once, as pactl
// move-sink-input does once it has connected.
class Mover
{
public:
    Mover() : m_loop(pa_mainloop_new())
    {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "sink mover");
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
               && pa_context_get_state(m_context) != PA_CONTEXT_READY)
            pa_mainloop_iterate(m_loop, 1, nullptr);
    }
    ~Mover()
    {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    Mover(const Mover &) = delete;
    Mover &operator=(const Mover &) = delete;

    // Returns once the server has answered.
    bool move(const QString &input, const QString &sink)
    {
        bool ok = false;
        const auto done
            = [](pa_context *, int success, void *ok) { *static_cast<bool *>(ok) = success; };
        pa_operation *o = pa_context_move_sink_input_by_name(m_context, input.toUInt(),
                                                             sink.toUtf8().constData(), done, &ok);
        if (!o)
            return false;
        while (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            pa_mainloop_iterate(m_loop, 1, nullptr);
        pa_operation_unref(o);
        return ok;
    }

    // When the server had moved the stream (monotonic seconds), once it lists it there, or 0.
    // PipeWire's server at times answers a move and leaves the stream where it was: it is asked
    // again, as a person would.
    double moveTo(const QString &input, const QString &sink)
    {
        const QString index = sinkIndex(sink);
        for (int tries = 0; tries < 3; ++tries) {
            if (input.isEmpty() || index.isEmpty() || !move(input, sink))
                return 0;
            const double moved = SinkRecording::now();
            QElapsedTimer waited;
            waited.start();
            do {
                for (const QStringList &stream : listed(QStringLiteral("sink-inputs")))
                    if (stream.size() > 1 && stream[0] == input && stream[1] == index)
                        return moved;
            } while (waited.elapsed() < 300);
        }
        return 0;
    }

private:
    pa_mainloop *m_loop;
    pa_context *m_context;
};

void sleepUntil(double t)
{
    const double left = t - SinkRecording::now();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

std::chrono::steady_clock::time_point steadyAt(double t)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(t)));
}

// The session's sink and the other, recorded.
struct Sinks
{
    SinkRecording session{qEnvironmentVariable("TAMAKAZU_MONITOR").toStdString()};
    SinkRecording other{(OtherSink + QStringLiteral(".monitor")).toStdString()};
    double began = 0;

    bool start()
    {
        began = SinkRecording::now();
        return session.start() && other.start();
    }
};

// What the sinks played of a stream of ticks moved to the other sink.
struct Heard
{
    struct Sound
    {
        double at; // monotonic seconds, by the sink's reports
        double recordedMs; // on its recording's own timeline
        bool onOther; // else on the session's sink
        long tick = 0; // which one it is, counted from the first
        bool onBoth = false; // the same tick as the sound before or after it on the other sink
    };
    std::vector<Sound> sounds; // in the order heard
    double moved = 0; // when the move was done
    int onBoth = 0;
    // How far the first ticks only the other sink played stray from the spacing of the first
    // of them (ms).
    double unevenMs = 0;
    QString text;

    // Every tick heard, none twice on one sink, none left out and nothing after the last; from
    // a step after the move on, nothing on the session's sink.
    bool whole() const
    {
        std::array<std::vector<long>, 2> on;
        for (const Sound &sound : sounds) {
            auto &ticks = on[sound.onOther ? 1 : 0];
            if (std::find(ticks.begin(), ticks.end(), sound.tick) != ticks.end()
                || (!sound.onOther && sound.at > moved + StepS))
                return false;
            ticks.push_back(sound.tick);
        }
        const long last = sounds.empty() ? -1 : sounds.back().tick;
        return moved > 0 && long(sounds.size()) - onBoth == Ticks && last == Ticks - 1;
    }
};

} // namespace

// The program's own output (the one SystemOutput chooses: PulseAudio's stream, or on PipeWire
// its own) moved mid-way from the session's null sink to another (move-sink-input, as a
// desktop's sound settings move it, which PipeWire's PulseAudio server does for its own streams
// too): a null sink, or on PulseAudio a suspended 100 ms tunnel. The output keeps the ticks it
// has already placed where they are in the stream, as any plain player's sounds stay: the new
// sink plays them once each and as evenly as a plain stream's clicks moved the same way, and
// the old sink nothing after the move. On PipeWire a move shifts a PulseAudio stream's clock by
// tens of milliseconds; the program's own stream follows the new sink's cycles from its first.
// On PulseAudio the null sinks keep the clock to a frame or so; the tunnel moves it by its
// latency.
class tst_SinkMove : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void placedTicksStay_data();
    void placedTicksStay();

private:
    // Moves the stream a while after tick MoveAfter of those that start about firstTick
    // (monotonic seconds), and listens until the last has played. When the move was done, or 0.
    static double moveAndListen(Sinks &sinks, const QString &input, const QString &sink,
                                double firstTick);
    // The sink moved to plays what it takes laterS later than the session's sink.
    static Heard heard(const Sinks &sinks, double firstTick, double moved, double laterS);

    QStringList m_modules;
};

void tst_SinkMove::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("TAMAKAZU_MONITOR"))
        QSKIP("needs tests/session.sh");
    const auto load = [&](const QString &sink, const QStringList &args) {
        const QString module
            = pactl(QStringList{"load-module"} + args).value_or(QString()).trimmed();
        if (!module.isEmpty())
            m_modules.append(module);
        return !module.isEmpty()
            && QTest::qWaitFor([&] { return !sinkIndex(sink).isEmpty(); }, 10000);
    };
    QVERIFY(load(OtherSink, {"module-null-sink", "sink_name=" + OtherSink, "rate=48000"}));
    // PipeWire's PulseAudio server makes no tunnel to itself.
    if (qEnvironmentVariable("TAMAKAZU_SOUND") != QLatin1String("pipewire"))
        QVERIFY(load(TunnelSink,
                     {"module-tunnel-sink", "server=" + qEnvironmentVariable("PULSE_SERVER"),
                      "sink=" + OtherSink, "sink_name=" + TunnelSink, "rate=48000",
                      "latency_msec=" + QString::number(TunnelLatencyMs),
                      "sink_properties=module-suspend-on-idle.timeout=1"}));
}

void tst_SinkMove::cleanupTestCase()
{
    // The tunnel first: it plays into the other sink.
    for (auto module = m_modules.crbegin(); module != m_modules.crend(); ++module)
        pactl({"unload-module", *module});
}

double tst_SinkMove::moveAndListen(Sinks &sinks, const QString &input, const QString &sink,
                                   double firstTick)
{
    Mover mover;
    sleepUntil(firstTick + MoveAfter * StepS + MoveAtS);
    const double moved = mover.moveTo(input, sink);
    const double end = firstTick + Ticks * StepS + 0.3;
    sleepUntil(end);
    sinks.session.recordedUntil(end);
    sinks.other.recordedUntil(end);
    return moved;
}

Heard tst_SinkMove::heard(const Sinks &sinks, double firstTick, double moved, double laterS)
{
    Heard heard;
    heard.moved = moved;
    if (moved == 0) {
        heard.text = QStringLiteral("the server did not move the stream");
        return heard;
    }
    // From the whole recordings: one cut within a tick would take its middle for a start.
    const double end = firstTick + Ticks * StepS + 0.3;
    for (const SinkRecording *sink : {&sinks.session, &sinks.other})
        for (const SinkRecording::Tick &tick : sink->ticks(sinks.began, end))
            heard.sounds.push_back({tick.at, tick.recordedMs, sink == &sinks.other});
    // Where each sound lies in the stream's time: the other sink plays it laterS later.
    const auto streamTime
        = [&](const Heard::Sound &sound) { return sound.at - (sound.onOther ? laterS : 0); };
    std::sort(heard.sounds.begin(), heard.sounds.end(),
              [&](const Heard::Sound &a, const Heard::Sound &b) {
                  return streamTime(a) < streamTime(b);
              });
    // Each sound a whole number of steps after the one before: on one sink by its recording
    // (a move shifts the stream's time on the sinks' reports by tens of milliseconds), across
    // sinks by the reports less what the other plays later, where the same tick on both is less
    // than half a step apart.
    for (size_t i = 1; i < heard.sounds.size(); ++i) {
        Heard::Sound &sound = heard.sounds[i];
        Heard::Sound &before = heard.sounds[i - 1];
        if (sound.onOther != before.onOther && streamTime(sound) - streamTime(before) < StepS / 2) {
            sound.tick = before.tick;
            sound.onBoth = before.onBoth = true;
            ++heard.onBoth;
            continue;
        }
        const double apart = sound.onOther == before.onOther
            ? (sound.recordedMs - before.recordedMs) / 1000
            : streamTime(sound) - streamTime(before);
        sound.tick = before.tick + std::lround(apart / StepS);
    }

    // The first ticks only the other sink played.
    std::vector<double> starts;
    for (const Heard::Sound &sound : heard.sounds)
        if (sound.onOther && !sound.onBoth && int(starts.size()) < TicksAfterMove)
            starts.push_back(sound.recordedMs);
    double least = 0, most = 0;
    for (double ms : starts) {
        const double fromFirst = ms - starts.front();
        const double off = fromFirst - StepS * 1000 * std::round(fromFirst / (StepS * 1000));
        least = std::min(least, off);
        most = std::max(most, off);
    }
    heard.unevenMs = most - least;

    const auto list = [&](bool other) {
        QStringList times;
        for (const Heard::Sound &sound : heard.sounds)
            if (sound.onOther == other)
                times.append(QString::number((sound.at - firstTick) * 1000, 'f', 1));
        return times.join(QStringLiteral(", "));
    };
    heard.text = QStringLiteral("moved %1 ms after the first tick; the session's sink at %2 ms, "
                                "the other at %3 ms; %4 on both; %5 ms uneven")
                     .arg((moved - firstTick) * 1000, 0, 'f', 0)
                     .arg(list(false), list(true))
                     .arg(heard.onBoth)
                     .arg(heard.unevenMs, 0, 'f', 2);
    return heard;
}

void tst_SinkMove::placedTicksStay_data()
{
    QTest::addColumn<QString>("sink"); // moved to
    QTest::addColumn<QString>("state"); // the sink's just before the stream starts, if it matters
    QTest::addColumn<int>("laterMs"); // how much later it plays what it takes
    QTest::newRow("onto a null sink") << OtherSink << QString() << 0;
    // Suspended, as a sink unused for a while is: PulseAudio then plays the stream on from where
    // it stood, and the new sink's clock maps its frames a latency later than the old one's.
    // Ticks placed again by it would jump back by that much against those it has already
    // taken. (A running sink has a latency's worth of the stream dropped instead, so that its
    // clock hardly moves.)
    if (qEnvironmentVariable("TAMAKAZU_SOUND") != QLatin1String("pipewire"))
        QTest::newRow("onto a 100 ms tunnel, suspended")
            << TunnelSink << QStringLiteral("SUSPENDED") << TunnelLatencyMs;
}

void tst_SinkMove::placedTicksStay()
{
    QFETCH(QString, sink);
    QFETCH(QString, state);
    QFETCH(int, laterMs);
    // What the server does to a plain stream's clicks at such a move.
    Heard plain;
    {
        QVERIFY(waitForState(sink, state));
        Sinks sinks;
        QVERIFY(sinks.start());
        ClickStream clicks;
        QVERIFY(clicks.start(Ticks, SoundFile::Rate / 2, StepFrames));
        // Where the first click is heard, for the move; the recording's reports tell it more
        // closely once they are all in.
        std::vector<double> first;
        QVERIFY(QTest::qWaitFor(
            [&] {
                sinks.session.recordedUntil(SinkRecording::now());
                first = sinks.session.tickStarts(sinks.began, SinkRecording::now());
                return !first.empty();
            },
            5000));
        const auto moved
            = moveAndListen(sinks, QString::number(clicks.index()), sink, first.front());
        first = sinks.session.tickStarts(sinks.began, SinkRecording::now());
        QVERIFY(!first.empty());
        plain = heard(sinks, first.front(), moved, laterMs / 1000.0);
    }

    Heard output;
    {
        QVERIFY(waitForState(sink, state));
        Sinks sinks;
        QVERIFY(sinks.start());
        // The output the program plays through: PulseAudio's stream, or PipeWire's own.
        const std::unique_ptr<SoundService::Output> out = SystemOutput::make();
        out->open();
        out->prepare();
        QVERIFY(QTest::qWaitFor([&] { return out->lead().has_value(); }, 5000));
        const auto tick
            = std::make_shared<const SoundFile::Samples>(SoundFile::load(TAMAKAZU_TICK));
        const double firstTick = SinkRecording::now() + 0.3;
        for (int i = 0; i < Ticks; ++i)
            out->play(tick, steadyAt(firstTick + i * StepS));
        const auto moved
            = moveAndListen(sinks, sinkInputOf(QStringLiteral("tamakazu")), sink, firstTick);
        output = heard(sinks, firstTick, moved, laterMs / 1000.0);
    }

    qInfo("a plain stream: %s", qPrintable(plain.text));
    qInfo("the output: %s", qPrintable(output.text));
    QVERIFY2(plain.whole(), qPrintable(plain.text));
    QVERIFY2(output.whole(), qPrintable(output.text));
    // What the old sink had taken when the stream moved, the server may play on the new one too.
    QVERIFY2(output.onBoth <= plain.onBoth, qPrintable(output.text));
    QVERIFY2(output.unevenMs <= plain.unevenMs + UnevenMs, qPrintable(output.text));
}

QTEST_MAIN(tst_SinkMove)
#include "tst_sinkmove.moc"
