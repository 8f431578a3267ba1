/*
 * Starts the program as a child process and judges it from outside, by how it exits and what it
 * prints. Both tests copy the system environment, take out the variables that choose a display or
 * a Qt platform, and put back what a case needs, so the desktop the tests run on has no say. The
 * data methods supply the rows, and the test of the same name reads them. TAMAKAZU_PROGRAM must
 * hold the path of the program.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// How the program fails where it cannot open a window, and what it answers on its command line
// without one.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void noDisplay_data();
    void noDisplay();
    void commandLine_data();
    void commandLine();
};

void tst_Startup::noDisplay_data()
{
    // Set on top of an environment without any display.
    QTest::addColumn<QStringList>("variables");
    // Nothing is put back, so this row runs with neither a display nor a platform named.
    QTest::newRow("X11, no DISPLAY") << QStringList{};
    QTest::newRow("X11, a DISPLAY that does not answer") << QStringList{"DISPLAY=:97"};
    QTest::newRow("Wayland, no WAYLAND_DISPLAY") << QStringList{"QT_QPA_PLATFORM=wayland"};
}

void tst_Startup::noDisplay()
{
    QFETCH(QStringList, variables);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A display inherited from the tester's session would let the program open its window and run
    // on, and the wait for its end below would time out.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // Cut at the first equals sign: "DISPLAY=:97" gives the name DISPLAY and the value ":97". A
    // value with a further equals sign stays whole.
    for (const QString &variable : std::as_const(variables))
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TAMAKAZU_PROGRAM"), {});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
    QCOMPARE(program.exitCode(), 1);
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The empty part after the final newline is skipped, so one line means one message: a second
    // line from Qt on the same stream fails the test.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QLatin1String("tamakazu: ")));
    QVERIFY(lines.first().contains(QLatin1String("display")));
}

void tst_Startup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Both outputs as patterns; "^$" is nothing at all.
    const QString none = QStringLiteral("^$");
    const QString version = QStringLiteral("^tamakazu 1\\.0\\.0\n$");
    // A dot does not match a newline, so each (.*\n)* skips whole lines: other options may stand
    // between, but --help must come before --version. With no closing $, more text may follow.
    const QString usage
        = QStringLiteral("^Usage: \\S*tamakazu \\[options\\]\n(.*\n)*  -h, --help .*\n"
                         "(.*\n)*  -v, --version .*\n");
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << none;
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << none;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << none;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << none;
    // Status 0 and the version show that the Qt options, with one dash or two and with their
    // values, were not taken for unknown ones.
    QTest::newRow("Qt's options pass")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--reverse", "--version"} << 0
        << version << none;
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << none
        << "^tamakazu: Unknown option 'frobnicate'\\. Try 'tamakazu --help'\\.\n$";
    // The value "fusion" has to go with -style; left behind, it would be an unexpected argument.
    // The message names -x alone.
    QTest::newRow("unknown short option after a Qt option")
        << QStringList{"-style", "fusion", "-x"} << 2 << none
        << "^tamakazu: Unknown option 'x'\\. Try 'tamakazu --help'\\.\n$";
    QTest::newRow("an argument it takes none of")
        << QStringList{"numbers.txt"} << 2 << none
        << "^tamakazu: Unexpected argument 'numbers\\.txt'\\. Try 'tamakazu --help'\\.\n$";
}

void tst_Startup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Neither a display nor a sound server: what answers here opens neither.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:/nonexistent/tamakazu"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TAMAKAZU_PROGRAM"), arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    // The two streams are read apart, so an answer on the wrong one fails both patterns.
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
}

// Without a GUI application the test itself needs no display.
QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
