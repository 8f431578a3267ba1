#include "outputcore.h"

#include "streamtime.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

using namespace StreamTime;

// PipeWire's own stream: a cycle of frames handed over at a time, each cycle's report exact.
constexpr size_t CycleFrames = 1024;
constexpr double CycleMs = CycleFrames * FrameMs;

} // namespace

// A device that takes only what it asks for, stopping in the middle of a sound: the sound is
// not played on where its frames would be heard much later than they were to be.
class tst_OutputCore : public QObject
{
    Q_OBJECT

private slots:
    void soundCutWhereTheStreamStoodStill_data();
    void soundCutWhereTheStreamStoodStill();
};

void tst_OutputCore::soundCutWhereTheStreamStoodStill_data()
{
    QTest::addColumn<double>("stoodMs"); // after the cycle in which the sound starts
    QTest::addColumn<size_t>("played"); // of the sound's frames

    // A 1440-frame sound starting 500 frames before the end of a cycle.
    QTest::newRow("running on") << 0.0 << size_t(1440);
    QTest::newRow("a cycle 10 ms late") << 10.0 << size_t(1440);
    QTest::newRow("stood still 30 ms") << 30.0 << size_t(500);
    QTest::newRow("suspended 1.7 s") << 1700.0 << size_t(500);
}

void tst_OutputCore::soundCutWhereTheStreamStoodStill()
{
    QFETCH(double, stoodMs);
    QFETCH(size_t, played);

    OutputCore core(Rate);
    core.clock().setReports(StreamClock::Reports::Exact);
    core.start(at(0));
    const auto sound = std::make_shared<const TickSchedule::Samples>(1440, 1.0f);
    core.schedule().ask(sound, at(3 * CycleMs - 500 * FrameMs));
    std::vector<float> mix;
    for (int cycle = 0; cycle < 6; ++cycle) {
        const auto now = at(cycle * CycleMs + (cycle > 2 ? stoodMs : 0));
        const double heard = double(core.written());
        core.report({heard, heard, now});
        std::vector<float> frames(CycleFrames);
        core.handOver(frames.size(), frames.data(), now);
        mix.insert(mix.end(), frames.begin(), frames.end());
    }
    QCOMPARE(size_t(std::count(mix.begin(), mix.end(), 1.0f)), played);
}

QTEST_APPLESS_MAIN(tst_OutputCore)
#include "tst_outputcore.moc"
