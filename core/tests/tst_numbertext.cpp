/*
 * Checks that a board number is written as exactly two decimal digits. Fixed examples around the
 * change from one digit to two pin the text, and a loop over the whole board range turns each text
 * back into its number.
 */
#include "draw.h"
#include "numbertext.h"

#include <QTest>

class tst_NumberText : public QObject
{
    Q_OBJECT

private slots:
    void twoDigits_data();
    void twoDigits();
    void everyBoardNumberHasTwoDigits();
};

void tst_NumberText::twoDigits_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("lowest") << 1 << "01";
    QTest::newRow("five") << 5 << "05";
    QTest::newRow("nine, last with a leading zero") << 9 << "09";
    QTest::newRow("ten, first without") << 10 << "10";
    QTest::newRow("highest") << 43 << "43";
}

void tst_NumberText::twoDigits()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(NumberText::twoDigits(number), text);
}

void tst_NumberText::everyBoardNumberHasTwoDigits()
{
    for (int n = Draw::Lowest; n <= Draw::Highest; ++n) {
        const QString text = NumberText::twoDigits(n);
        QCOMPARE(text.size(), 2);
        // toInt() reads base 10 by default, so the leading zero of "09" does not make it octal.
        QCOMPARE(text.toInt(), n);
    }
}

QTEST_APPLESS_MAIN(tst_NumberText)
#include "tst_numbertext.moc"
