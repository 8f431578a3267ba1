/*
 * Checks the draw at two levels. Scripted values pin down the mapping to numbers and the redrawing
 * of repeats, while the real generator is tested for its range and for differing after a reseed.
 * The scripted source counts its calls, which shows how many values a draw consumed.
 */
#include "draw.h"
#include "scriptedrandomsource.h"
#include "systemrandomsource.h"

#include <QTest>

#include <cmath>

class tst_Draw : public QObject
{
    Q_OBJECT

private slots:
    void numberFor_data();
    void numberFor();
    void six_data();
    void six();
    void realSourceStaysBelowOne();
    void reseedMixesInEntropy();
};

void tst_Draw::numberFor_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<int>("number");
    QTest::newRow("zero") << 0.0f << 1;
    // 43 * 0.5 + 1 is 22.5, floored to 22.
    QTest::newRow("half") << 0.5f << 22;
    QTest::newRow("just below one") << std::nextafter(1.0f, 0.0f) << 43;
    QTest::newRow("real source's largest") << 16777215.0f * 0x1p-24f << 43;
    // 43 * r stays just under 2, so adding 1 and flooring gives 2, not 3.
    QTest::newRow("just below 2/43") << std::nextafter(2.0f / 43.0f, 0.0f) << 2;
}

void tst_Draw::numberFor()
{
    QFETCH(float, r);
    QFETCH(int, number);
    QCOMPARE(Draw::numberFor(r), number);
}

void tst_Draw::six_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QList<int>>("drawn");
    QTest::addColumn<int>("draws");
    QTest::newRow("no repeats, draw order kept")
        << ScriptedRandomSource::valuesFor({38, 4, 17, 25, 1, 42})
        << QList<int>{38, 4, 17, 25, 1, 42} << 6;
    // Four of the ten values are repeats: two 5s, a 7 and an 11.
    QTest::newRow("repeats drawn again")
        << ScriptedRandomSource::valuesFor({5, 5, 7, 5, 7, 9, 11, 13, 11, 15})
        << QList<int>{5, 7, 9, 11, 13, 15} << 10;
    QTest::newRow("both ends, each repeat drawn again")
        << ScriptedRandomSource::valuesFor({43, 1, 43, 1, 2, 3, 4, 40})
        << QList<int>{43, 1, 2, 3, 4, 40} << 8;
}

void tst_Draw::six()
{
    QFETCH(QList<float>, values);
    QFETCH(QList<int>, drawn);
    QFETCH(int, draws);
    ScriptedRandomSource random(values);
    const Draw::Numbers numbers = Draw::six(random);
    QCOMPARE(QList<int>(numbers.begin(), numbers.end()), drawn);
    QCOMPARE(random.draws, draws);
}

void tst_Draw::realSourceStaysBelowOne()
{
    // The fixed seed makes every run check the same sequence.
    SystemRandomSource random(1);
    float highest = 0;
    for (int i = 0; i < 2000000; ++i) {
        const float r = random.next();
        QVERIFY(r >= 0.0f);
        QVERIFY(r < 1.0f);
        highest = std::max(highest, r);
    }
    // Without this, a source stuck at 0 would pass the range checks.
    QVERIFY(highest > 0.999f);
}

void tst_Draw::reseedMixesInEntropy()
{
    // Two sources reseeded in the same instant must not draw alike.
    SystemRandomSource a, b;
    a.reseed();
    b.reseed();
    QList<float> fromA, fromB;
    for (int i = 0; i < 8; ++i) {
        fromA.append(a.next());
        fromB.append(b.next());
    }
    // Eight values of 24 bits each make a chance match practically impossible.
    QVERIFY(fromA != fromB);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_Draw)
#include "tst_draw.moc"
