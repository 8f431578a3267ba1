/*
 * Checks the history by comparing its whole text with one built here. One table covers order,
 * repeats and the empty history; the other fills it to just below, at and past the bound. Each row
 * gets a fresh DrawHistory, so no row depends on another.
 */
#include "drawhistory.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<Draw::Numbers>)

namespace {
#ifdef Q_OS_WIN
// Spelled out instead of taken from LineEnd::text(), so a wrong ending there makes the comparison
// fail.
const QString LineEnd = QStringLiteral("\r\n");
#else
const QString LineEnd = QStringLiteral("\n");
#endif

// The k-th of many distinct results: each number in a band of seven of its own, so they ascend.
Draw::Numbers nth(int k)
{
    Draw::Numbers numbers{};
    // The base-7 digits of k, lowest first, are the offsets within the bands: k = 8 has digits 1,
    // 1, 0, 0, 0, 0 and gives 2, 9, 15, 22, 29, 36. Results repeat only after 7^6 = 117649, and
    // the highest number is 42.
    for (int i = 0, place = 1; i < Draw::Count; ++i, place *= 7)
        numbers[size_t(i)] = short(1 + 7 * i + k / place % 7);
    return numbers;
}

QString line(const Draw::Numbers &n)
{
    // Formatted without NumberText, so the expected text does not share its mistakes.
    return QString::asprintf("%02d  %02d  %02d  %02d  %02d  %02d", n[0], n[1], n[2], n[3], n[4],
                             n[5]);
}
} // namespace

// The session's draws as they are copied, and their bound.
class tst_DrawHistory : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void keepsTheLastThousand_data();
    void keepsTheLastThousand();
};

void tst_DrawHistory::text_data()
{
    QTest::addColumn<QList<Draw::Numbers>>("added");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QList<Draw::Numbers>{} << QStringList{};
    QTest::newRow("one") << QList<Draw::Numbers>{{4, 16, 18, 28, 35, 42}}
                         << QStringList{"04  16  18  28  35  42"};
    QTest::newRow("three, oldest first")
        << QList<Draw::Numbers>{{1, 2, 3, 4, 5, 6},
                                {38, 39, 40, 41, 42, 43},
                                {1, 9, 10, 20, 33, 43}}
        << QStringList{"01  02  03  04  05  06", "38  39  40  41  42  43",
                       "01  09  10  20  33  43"};
    // Equal results are separate draws, and neither may be merged away.
    QTest::newRow("the same twice: both")
        << QList<Draw::Numbers>{{7, 8, 9, 10, 11, 12}, {7, 8, 9, 10, 11, 12}}
        << QStringList{"07  08  09  10  11  12", "07  08  09  10  11  12"};
}

// A line each, each ended as the platform ends lines, the last one too.
void tst_DrawHistory::text()
{
    QFETCH(QList<Draw::Numbers>, added);
    QFETCH(QStringList, lines);
    DrawHistory history;
    for (const Draw::Numbers &result : added)
        history.add(result);
    QCOMPARE(history.size(), lines.size());
    QString expected;
    for (const QString &text : lines)
        expected += text + LineEnd;
    QCOMPARE(history.text(), expected);
}

void tst_DrawHistory::keepsTheLastThousand_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("firstKept");
    QTest::newRow("one under the bound") << 999 << 0;
    QTest::newRow("at the bound") << 1000 << 0;
    QTest::newRow("one past: the first goes") << 1001 << 1;
    // 2345 added less the 1000 kept leaves k = 1345 as the oldest.
    QTest::newRow("past it more than twice over") << 2345 << 1345;
}

void tst_DrawHistory::keepsTheLastThousand()
{
    QFETCH(int, added);
    QFETCH(int, firstKept);
    DrawHistory history;
    for (int k = 0; k < added; ++k)
        history.add(nth(k));
    QCOMPARE(history.size(), added - firstKept);
    QString expected;
    // As the results differ, dropping the wrong end or keeping a shifted range changes this text
    // even when the size is right.
    for (int k = firstKept; k < added; ++k)
        expected += line(nth(k)) + LineEnd;
    QCOMPARE(history.text(), expected);
}

QTEST_APPLESS_MAIN(tst_DrawHistory)
#include "tst_drawhistory.moc"
