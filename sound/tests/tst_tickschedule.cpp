#include "tickschedule.h"

#include "streamtime.h"

#include <QTest>

#include <vector>

namespace {

using namespace StreamTime;

constexpr double LatencyMs = 80;

// What happens up to a moment: the server reports every 10 ms until then, its line behind
// the program's clock by behindMs (a frozen server falls behind, a new sink's latency moves
// it); the stream may have moved to another sink just before; then it may have stalled (the
// server stopped answering: what it had not played is taken back, and the clock starts anew);
// then the sounds asked for then, and the schedule placed, nothing before what a device that
// takes no rewrites was handed.
struct Event
{
    double untilMs = 0;
    double behindMs = 0;
    bool moved = false;
    std::vector<double> asks; // due times, ms
    bool stalled = false;
    double handedMs = 0;
};
using Events = std::vector<Event>;

} // namespace

Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(std::vector<double>)

// Where each tick is heard by the placement rule: on time where it can be, as soon as it can
// be if at most 25 ms late, dropped if later; none doubled.
class tst_TickSchedule : public QObject
{
    Q_OBJECT

private slots:
    void placesEveryTick_data();
    void placesEveryTick();
    void restsHalfASecondAfterItsLastSound_data();
    void restsHalfASecondAfterItsLastSound();
};

void tst_TickSchedule::placesEveryTick_data()
{
    QTest::addColumn<Events>("events");
    // The frames each sound starts at, in ms of the stream.
    QTest::addColumn<std::vector<double>>("heardMs");

    // At 1000 ms the first frame that can still change is heard at 1005 ms.
    QTest::newRow("on time") << Events{{1000, 0, false, {1100, 1150}}}
                             << std::vector<double>{1100, 1150};
    QTest::newRow("a few ms late")
        << Events{{1000, 0, false, {1002, 1052}}} << std::vector<double>{1005, 1052};
    QTest::newRow("24 ms late, the next on time")
        << Events{{1000, 0, false, {981, 1031}}} << std::vector<double>{1005, 1031};
    QTest::newRow("more than 25 ms late")
        << Events{{1000, 0, false, {970, 1020}}} << std::vector<double>{1020};
    // The server stood still 100 ms from 1050 ms: the ticks due meanwhile are too late, the
    // later ones move to keep their times.
    QTest::newRow("after a server jump") << Events{{1000, 0, false, {1100, 1150, 1200, 1250}},
                                                   {1050, 0, false, {}},
                                                   {1180, 100, false, {}}}
                                         << std::vector<double>{1100, 1150};
    // A new sink's clock 9 ms off: the ticks already written stay, once each; the next one
    // follows the new clock.
    QTest::newRow("moved to another sink")
        << Events{{1000, 0, false, {1100, 1150}}, {1020, 9, true, {1300}}}
        << std::vector<double>{1100, 1150, 1291};
    // Nothing placed from the last frame heard on stays to be played late when the server plays
    // again; what comes after the stall keeps its time on the new clock.
    QTest::newRow("stalled") << Events{{1000, 0, false, {1030, 1100, 1150}},
                                       {1050, 0, false, {}, true}}
                             << std::vector<double>{1030};
    QTest::newRow("stalled, then running 200 ms behind") << Events{{1000, 0, false, {1100, 1150}},
                                                                   {1050, 0, false, {1200}, true},
                                                                   {1260, 200, false, {1300}}}
                                                         << std::vector<double>{1100};
    // Reports 9 ms behind, after the device was handed the stream up to 1120 ms: the tick it
    // has begun stays, the next follows the clock.
    QTest::newRow("handed over, then the clock moves")
        << Events{{1000, 0, false, {1100, 1150}}, {1095, 9, false, {}, false, 1120}}
        << std::vector<double>{1100, 1141};
    QTest::newRow("asked again, replaced")
        << Events{{1000, 0, false, {1100, 1150}}, {1010, 0, false, {1150}}}
        << std::vector<double>{1100, 1150};
}

void tst_TickSchedule::placesEveryTick()
{
    QFETCH(Events, events);
    QFETCH(std::vector<double>, heardMs);

    const auto sound = std::make_shared<const TickSchedule::Samples>(240, 1.0f);
    StreamClock clock(Rate);
    clock.setRewinds(true);
    clock.restart(0, at(0));
    TickSchedule schedule;
    double ms = 0;
    for (const Event &event : events) {
        if (event.moved) {
            schedule.keepPlaced();
            clock.restart(0, at(ms));
        }
        double heard = 0;
        for (; ms <= event.untilMs; ms += 10) {
            heard = (ms - event.behindMs) / FrameMs;
            clock.report({heard + LatencyMs / FrameMs, heard, at(ms)});
        }
        if (event.stalled) {
            schedule.unplace(int64_t(heard));
            clock.restart(heard + LatencyMs / FrameMs, at(event.untilMs));
        }
        for (double due : event.asks)
            schedule.ask(sound, at(due));
        schedule.place(clock, at(event.untilMs), std::llround(event.handedMs / FrameMs));
    }

    std::vector<float> mix(size_t(2000 / FrameMs));
    schedule.render(0, mix.size(), mix.data());
    std::vector<double> onsets;
    for (size_t i = 0; i < mix.size(); ++i)
        if (mix[i] != 0 && (i == 0 || mix[i - 1] == 0))
            onsets.push_back(std::round(double(i) * FrameMs));
    QCOMPARE(onsets, heardMs);
}

void tst_TickSchedule::restsHalfASecondAfterItsLastSound_data()
{
    // 5 ms sounds placed by a clock known from 0 ms on, and others asked for but not placed yet;
    // whether the stream is idle at nowMs, when it last started at sinceMs.
    QTest::addColumn<std::vector<double>>("placedMs");
    QTest::addColumn<std::vector<double>>("waitingMs");
    QTest::addColumn<double>("sinceMs");
    QTest::addColumn<double>("nowMs");
    QTest::addColumn<bool>("idle");
    const std::vector<double> none;
    QTest::newRow("nothing played, just started") << none << none << 0.0 << 400.0 << false;
    QTest::newRow("nothing played, half a second on") << none << none << 0.0 << 501.0 << true;
    QTest::newRow("a sound still waiting")
        << none << std::vector<double>{100} << 0.0 << 2000.0 << false;
    QTest::newRow("just after the last sound")
        << std::vector<double>{100, 150} << none << 0.0 << 600.0 << false;
    QTest::newRow("half a second after the last sound")
        << std::vector<double>{100, 150} << none << 0.0 << 656.0 << true;
    QTest::newRow("soon after a start past the last sound")
        << std::vector<double>{100} << none << 300.0 << 656.0 << false;
}

void tst_TickSchedule::restsHalfASecondAfterItsLastSound()
{
    QFETCH(std::vector<double>, placedMs);
    QFETCH(std::vector<double>, waitingMs);
    QFETCH(double, sinceMs);
    QFETCH(double, nowMs);
    QFETCH(bool, idle);

    StreamClock clock(Rate);
    clock.setRewinds(true);
    clock.restart(0, at(0));
    for (double ms = 10; ms <= nowMs; ms += 10)
        clock.report({ms / FrameMs + LatencyMs / FrameMs, ms / FrameMs, at(ms)});
    TickSchedule schedule;
    const auto sound = std::make_shared<const TickSchedule::Samples>(240, 1.0f);
    for (double due : placedMs)
        schedule.ask(sound, at(due));
    schedule.place(clock, at(0));
    for (double due : waitingMs)
        schedule.ask(sound, at(due));
    QCOMPARE(schedule.idle(clock, at(nowMs), int64_t(sinceMs / FrameMs)), idle);
}

QTEST_APPLESS_MAIN(tst_TickSchedule)
#include "tst_tickschedule.moc"
