#include "fakesound.h"
#include "precisetimer.h"
#include "sweepplayer.h"

#include <QMultiMap>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

using namespace std::chrono_literals;
using Lead = FakeSound::Lead;

namespace {

constexpr double Never = std::numeric_limits<double>::infinity();
constexpr double IntervalMs = Sweep::Interval.count();
const Draw::Numbers Drawn{38, 4, 17, 25, 1, 42};

double toMs(Lead lead)
{
    // One not known counts as none, as for the player mid-sweep.
    return std::chrono::duration<double, std::milli>(lead.value_or(0ns)).count();
}

// The stand-in that also notes which step each tick is for, by the player's schedule as it
// asks: its next step, and the ones after it an interval apart.
class StepSound : public FakeSound
{
public:
    void ask(SoundRequest request) override
    {
        const auto due = request.due;
        const bool play = request.kind == SoundRequest::Kind::Play;
        FakeSound::ask(std::move(request));
        if (!play)
            return;
        const auto *timer = player->findChild<PreciseTimer *>(QStringLiteral("Timer1"));
        const double later
            = std::chrono::duration<double>(due - timer->nextDue()) / Sweep::Interval;
        steps.append(player->sweep().nextStep() + int(std::lround(later)));
    }

    const SweepPlayer *player = nullptr;
    QList<int> steps;
};

// A sweep player on the stand-in, and what it did when.
struct Rig
{
    explicit Rig(Lead lead)
    {
        sound.player = &player;
        sound.setLead(lead);
        leads.append({-Never, toMs(lead)});
    }

    double nowMs() const { return sound.clock.nsecsElapsed() / 1e6; }
    void setLead(Lead lead)
    {
        leads.append({nowMs(), toMs(lead)});
        sound.setLead(lead);
    }

    // The least lead the sound told over the step before a moment: the player looks at it at
    // each step, so a tick asked for then had that much to go by.
    double leastLeadMs(double ms) const
    {
        double least = Never;
        for (qsizetype i = 0; i < leads.size(); ++i) {
            const bool replaced = i + 1 < leads.size() && leads[i + 1].first <= ms - IntervalMs;
            if (!replaced && leads[i].first <= ms)
                least = std::min(least, leads[i].second);
        }
        return least;
    }

    // The steps whose tick was not taken back before it was due.
    QList<int> heardSteps() const
    {
        QList<int> heard;
        for (qsizetype i = 0; i < sound.calls.size(); ++i) {
            const FakeSound::Call &call = sound.calls[i];
            if (std::none_of(sound.stops.begin(), sound.stops.end(),
                             [&](double stop) { return stop > call.ms && stop < call.dueMs; }))
                heard.append(sound.steps[i]);
        }
        return heard;
    }

    StepSound sound;
    SweepPlayer player{sound};
    QList<std::pair<double, double>> leads; // each lead the sound told, from when: in ms
    int steps = 0;
    double endMs = Never;
};

// What a row does to the sweep, a while after START or after a step.
using Action = std::function<void(Rig &)>;
struct Event
{
    int delayMs;
    Action act;
};
constexpr int AtStart = -1;
using Script = QMultiMap<int, Event>;

Action setLead(Lead lead)
{
    return [lead](Rig &rig) { rig.setLead(lead); };
}

// From the sound's own thread, as a real sound tells.
Action setLeadFromItsThread(Lead lead)
{
    return [lead](Rig &rig) { std::thread([&] { rig.setLead(lead); }).join(); };
}

Action switchSound(bool on)
{
    return [on](Rig &rig) { rig.player.setSoundOn(on); };
}

// The GUI thread blocked, as by a slow handler or a swapped-out page.
Action stall(int ms)
{
    return [ms](Rig &) { QThread::msleep(ms); };
}

QList<int> steps(int first, int last)
{
    QList<int> list;
    for (int i = first; i <= last; ++i)
        list.append(i);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Lead)
Q_DECLARE_METATYPE(Script)

// The sweep in time with its sound, on the real timer: when it starts, which ticks it asks
// for and when, what SOUND takes back and asks again, whatever the sound's lead does.
class tst_SweepPlayer : public QObject
{
    Q_OBJECT

private slots:
    void sweepWithItsSound_data();
    void sweepWithItsSound();
};

void tst_SweepPlayer::sweepWithItsSound_data()
{
    QTest::addColumn<Lead>("lead");
    QTest::addColumn<Script>("script");
    // START to the first tick's due time, at least: the first step's 50 ms and the picture's
    // 0.9 ms, or later by what the lead needs past them and 10 ms.
    QTest::addColumn<double>("firstDueMs");
    // How far ahead the first tick is asked for, as the sweep starts: that same rule, by the
    // lead then. The sweep starts no later than it needs.
    QTest::addColumn<double>("firstAheadMs");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QList<int>>("heard");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("prepares");
    const QList<int> all = steps(0, Sweep::Steps - 1);
    QTest::newRow("lead 0") << Lead(0ns) << Script() << 50.9 << 50.9 << all << all << 0 << 0;
    QTest::newRow("lead 20 ms") << Lead(20ms) << Script() << 50.9 << 50.9 << all << all << 0 << 0;
    QTest::newRow("lead 45 ms") << Lead(45ms) << Script() << 55.0 << 55.0 << all << all << 0 << 0;
    QTest::newRow("lead 150 ms") << Lead(150ms) << Script() << 160.0 << 160.0 << all << all << 0
                                 << 0;
    QTest::newRow("lead 500 ms") << Lead(500ms) << Script() << 510.0 << 510.0 << all << all << 0
                                 << 0;
    QTest::newRow("lead unknown, then 150 ms after 300 ms")
        << Lead() << Script{{AtStart, {300, setLeadFromItsThread(150ms)}}} << 460.0 << 160.0 << all
        << all << 0 << 1;
    QTest::newRow("lead never known: 2.5 s at most")
        << Lead() << Script() << 2550.9 << 50.9 << all << all << 0 << 1;
    QTest::newRow("lead from 20 to 120 ms mid-sweep")
        << Lead(20ms) << Script{{20, {25, setLead(120ms)}}} << 50.9 << 50.9 << all << all << 0 << 0;
    QTest::newRow("lead from 500 to 20 ms mid-sweep")
        << Lead(500ms) << Script{{20, {25, setLead(20ms)}}} << 510.0 << 510.0 << all << all << 0
        << 0;
    // Off takes back the next step's tick; on asks from the step after it.
    QTest::newRow("SOUND off after step 10, on after step 20")
        << Lead(20ms) << Script{{10, {10, switchSound(false)}}, {20, {10, switchSound(true)}}}
        << 50.9 << 50.9 << steps(0, 11) + steps(21, 43) << steps(0, 10) + steps(21, 43) << 1 << 0;
    QTest::newRow("GUI thread stalled 300 ms after step 20")
        << Lead(150ms) << Script{{20, {10, stall(300)}}} << 160.0 << 160.0 << all << all << 0 << 0;
}

void tst_SweepPlayer::sweepWithItsSound()
{
    QFETCH(Lead, lead);
    QFETCH(Script, script);
    QFETCH(double, firstDueMs);
    QFETCH(double, firstAheadMs);
    QFETCH(QList<int>, asked);
    QFETCH(QList<int>, heard);
    QFETCH(int, stops);
    QFETCH(int, prepares);
    Rig rig(lead);
    const auto play = [&](int after) {
        for (const Event &event : script.values(after))
            QTimer::singleShot(event.delayMs, &rig.player, [&rig, event] { event.act(rig); });
    };
    connect(&rig.player, &SweepPlayer::stepped, this, [&](const Sweep::Step &step) {
        ++rig.steps;
        play(step.index);
    });
    connect(&rig.player, &SweepPlayer::ended, this, [&] { rig.endMs = rig.nowMs(); });
    rig.sound.clock.start();
    rig.player.start(Drawn);
    play(AtStart);
    QTRY_VERIFY_WITH_TIMEOUT(rig.endMs < Never, 10000);
    QTest::qWait(100); // for anything asked after the end

    QCOMPARE(rig.steps, Sweep::Steps);
    QCOMPARE(rig.sound.prepares, prepares);
    QCOMPARE(rig.sound.stops.size(), stops);
    // Each step's tick once, in order; the ones taken back are not heard.
    QCOMPARE(rig.sound.steps, asked);
    QCOMPARE(rig.heardSteps(), heard);
    const FakeSound::Call &first = rig.sound.calls.first();
    QVERIFY2(first.dueMs >= firstDueMs - 0.1 && first.dueMs < firstDueMs + 50,
             qPrintable(QStringLiteral("first tick due at %1 ms").arg(first.dueMs)));
    // Asked as the timer starts, due by the timer's schedule: only the call's own time between
    // (a busy machine may take a few ms of it).
    const double ahead = first.dueMs - first.ms;
    QVERIFY2(ahead < firstAheadMs + 0.5 && ahead > firstAheadMs - 3,
             qPrintable(QStringLiteral("first tick asked %1 ms ahead").arg(ahead)));
    // Each in time for the lead, and none after the end.
    for (qsizetype i = 0; i < rig.sound.calls.size(); ++i) {
        const FakeSound::Call &call = rig.sound.calls[i];
        QVERIFY2(call.dueMs - call.ms >= rig.leastLeadMs(call.ms),
                 qPrintable(QStringLiteral("step %1's tick asked %2 ms ahead, the lead %3 ms")
                                .arg(rig.sound.steps[i])
                                .arg(call.dueMs - call.ms)
                                .arg(rig.leastLeadMs(call.ms))));
        QVERIFY(call.ms < rig.endMs);
    }
    for (double stop : std::as_const(rig.sound.stops))
        QVERIFY(stop < rig.endMs);
}

QTEST_GUILESS_MAIN(tst_SweepPlayer)
#include "tst_sweepplayer.moc"
