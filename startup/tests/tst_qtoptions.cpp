#include "commandline.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <vector>

// The program lets Qt's own options pass its command line, from a copy of their names: each
// must be one that Qt, on X11, takes out of the arguments itself, with a value where the copy
// says so.
class tst_QtOptions : public QObject
{
    Q_OBJECT

private slots:
    void takenByQt_data();
    void takenByQt();
};

void tst_QtOptions::takenByQt_data()
{
    QTest::addColumn<QStringList>("option");
    // Values Qt can take without harm; other options get a plain word.
    const QHash<QString, QString> values{
        {QStringLiteral("platform"), QStringLiteral("xcb")},
        {QStringLiteral("display"), qEnvironmentVariable("DISPLAY")},
        {QStringLiteral("style"), QStringLiteral("fusion")},
        {QStringLiteral("qwindowgeometry"), QStringLiteral("100x100")},
        {QStringLiteral("geometry"), QStringLiteral("100x100")},
        {QStringLiteral("visual"), QStringLiteral("0")},
    };
    QStringList names = CommandLine::qtOptionsWithValue().values();
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << QStringList{
            QLatin1Char('-') + name, values.value(name, QStringLiteral("tamakazu-test"))};
    names = CommandLine::qtFlags().values();
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << QStringList{QLatin1Char('-') + name};
}

void tst_QtOptions::takenByQt()
{
    QFETCH(QStringList, option);
    QStringList arguments = QStringList{QStringLiteral("tst_qtoptions")} + option;
    arguments << QStringLiteral("own");
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    QApplication app(argc, argv.data());
    // Only the program's own argument is left after Qt's.
    QCOMPARE(argc, 2);
    QCOMPARE(QByteArray(argv[1]), QByteArray("own"));
}

QTEST_APPLESS_MAIN(tst_QtOptions)
#include "tst_qtoptions.moc"
