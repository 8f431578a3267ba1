#include <QTest>
class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { }
};
QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
