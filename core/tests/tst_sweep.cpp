/*
 * Drives the sweep by hand, with no timer or window: start() takes a draw, and each advance()
 * returns what that step lights and leaves. One test advances to a chosen step and compares it
 * whole, another runs all steps and checks their order and the result, and the last restarts a
 * sweep halfway. Cells count from 0 and numbers from 1, so cell i shows number i + 1.
 */
#include "sweep.h"

#include <QTest>

Q_DECLARE_METATYPE(Draw::Numbers)
Q_DECLARE_METATYPE(Sweep::Step)

namespace {
// Unsorted, so ascending() must really sort. This draw holds 1 and 42 but not 43 and the second
// holds 43, so the last cell is met both drawn and not drawn.
const Draw::Numbers Picks{38, 4, 17, 25, 1, 42};
const Draw::Numbers PicksWith43{43, 20, 1, 22, 21, 23};
} // namespace

// The sweep step by step, without a window.
class tst_Sweep : public QObject
{
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void wholeSweep_data();
    void wholeSweep();
    void startAgainBeginsAnew();
};

void tst_Sweep::step_data()
{
    QTest::addColumn<Draw::Numbers>("drawn");
    QTest::addColumn<int>("index");
    QTest::addColumn<Sweep::Step>("expected");
    // index, lit, left, left drawn, last
    QTest::newRow("first lights 01")
        << Picks << 0 << Sweep::Step{0, 0, Sweep::NoCell, false, false};
    QTest::newRow("second leaves a drawn 01") << Picks << 1 << Sweep::Step{1, 1, 0, true, false};
    QTest::newRow("third leaves 02, not drawn") << Picks << 2 << Sweep::Step{2, 2, 1, false, false};
    QTest::newRow("leaves a drawn 42, lights 43")
        << Picks << 42 << Sweep::Step{42, 42, 41, true, false};
    // 43 cells take 44 steps: the step with index 43 lights nothing and leaves cell 42.
    QTest::newRow("last leaves 43, not drawn")
        << Picks << 43 << Sweep::Step{43, Sweep::NoCell, 42, false, true};
    QTest::newRow("last leaves a drawn 43")
        << PicksWith43 << 43 << Sweep::Step{43, Sweep::NoCell, 42, true, true};
}

void tst_Sweep::step()
{
    QFETCH(Draw::Numbers, drawn);
    QFETCH(int, index);
    QFETCH(Sweep::Step, expected);
    Sweep sweep;
    sweep.start(drawn);
    for (int k = 0; k < index; ++k)
        sweep.advance();
    QCOMPARE(sweep.nextStep(), index);
    QCOMPARE(sweep.advance(), expected);
}

void tst_Sweep::wholeSweep_data()
{
    QTest::addColumn<Draw::Numbers>("drawn");
    QTest::addColumn<Draw::Numbers>("ascending");
    QTest::addColumn<QString>("result");
    QTest::newRow("mixed") << Picks << Draw::Numbers{1, 4, 17, 25, 38, 42}
                           << "01  04  17  25  38  42";
    QTest::newRow("with 43") << PicksWith43 << Draw::Numbers{1, 20, 21, 22, 23, 43}
                             << "01  20  21  22  23  43";
}

// Every cell is lit once, in order; exactly the drawn cells are left as drawn; the last step
// ends the sweep and its result is the numbers in ascending order.
void tst_Sweep::wholeSweep()
{
    QFETCH(Draw::Numbers, drawn);
    QFETCH(Draw::Numbers, ascending);
    QFETCH(QString, result);
    Sweep sweep;
    QVERIFY(!sweep.isRunning());
    sweep.start(drawn);
    QList<int> lit, leftDrawn;
    QList<bool> last;
    for (int k = 0; k < Sweep::Steps; ++k) {
        QVERIFY(sweep.isRunning());
        const Sweep::Step step = sweep.advance();
        lit.append(step.lit);
        last.append(step.last);
        if (step.leftDrawn)
            leftDrawn.append(step.left + 1);
    }
    QList<int> everyCell;
    for (int i = 0; i < Draw::Highest; ++i)
        everyCell.append(i);
    everyCell.append(Sweep::NoCell);
    QCOMPARE(lit, everyCell);
    // Cells are left in ascending order, so the drawn ones come out sorted whatever the order of
    // the draw.
    QCOMPARE(leftDrawn, QList<int>(ascending.begin(), ascending.end()));
    QCOMPARE(last.count(true), 1);
    QVERIFY(last.last());
    QVERIFY(!sweep.isRunning());
    // The index is back at 0 when the sweep ends, while the draw and its result stay readable.
    QCOMPARE(sweep.nextStep(), 0);
    QCOMPARE(sweep.drawn(), drawn);
    QCOMPARE(sweep.ascending(), ascending);
    QCOMPARE(sweep.result(), result);
}

void tst_Sweep::startAgainBeginsAnew()
{
    Sweep sweep;
    sweep.start(Picks);
    for (int k = 0; k < 10; ++k)
        sweep.advance();
    // Started again after 10 of the 44 steps: a 42 kept from the first draw would still count as
    // drawn.
    sweep.start(PicksWith43);
    QCOMPARE(sweep.nextStep(), 0);
    QCOMPARE(sweep.advance(), (Sweep::Step{0, 0, Sweep::NoCell, false, false}));
    QVERIFY(sweep.isDrawn(43));
    QVERIFY(!sweep.isDrawn(42));
}

QTEST_APPLESS_MAIN(tst_Sweep)
#include "tst_sweep.moc"
