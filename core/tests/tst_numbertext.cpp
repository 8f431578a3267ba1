#include "core/draw.h"
#include "core/numbertext.h"

#include <QTest>

class tst_NumberText : public QObject
{
    Q_OBJECT

private slots:
    void twoDigits_data();
    void twoDigits();
    void signedForm_data();
    void signedForm();
    void toInteger_data();
    void toInteger();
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

void tst_NumberText::signedForm_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << " 0";
    QTest::newRow("first counter value") << 1 << " 1";
    QTest::newRow("last counter value") << 43 << " 43";
    QTest::newRow("negative keeps its sign") << -5 << "-5";
}

void tst_NumberText::signedForm()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::signedForm(value), text);
}

void tst_NumberText::toInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("rest") << "0" << 0;
    QTest::newRow("signed form") << " 1" << 1;
    QTest::newRow("spaces both sides") << "  43 " << 43;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no digits") << "x" << 0;
    QTest::newRow("digits then text") << "12ab" << 12;
}

void tst_NumberText::toInteger()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(NumberText::toInteger(text), value);
}

void tst_NumberText::everyBoardNumberHasTwoDigits()
{
    for (int n = Draw::Lowest; n <= Draw::Highest; ++n) {
        const QString text = NumberText::twoDigits(n);
        QCOMPARE(text.size(), 2);
        QCOMPARE(NumberText::toInteger(text), n);
        // Text order must equal number order, since the pick list sorts texts.
        if (n > 1)
            QVERIFY(NumberText::twoDigits(n - 1) < text);
    }
}

QTEST_APPLESS_MAIN(tst_NumberText)
#include "tst_numbertext.moc"
