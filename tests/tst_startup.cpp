#include <QProcess>
#include <QTest>

// How the program fails where it cannot open a window.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void noDisplay_data();
    void noDisplay();
};

void tst_Startup::noDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("X11, no DISPLAY") << "";
    QTest::newRow("X11, a DISPLAY that does not answer") << "xcb";
    QTest::newRow("Wayland, no WAYLAND_DISPLAY") << "wayland";
}

void tst_Startup::noDisplay()
{
    QFETCH(QString, platform);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    if (platform == QLatin1String("xcb"))
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    else if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("TAMAKAZU_PROGRAM"), {});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
    QCOMPARE(program.exitCode(), 1);
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QLatin1String("tamakazu: ")));
    QVERIFY(lines.first().contains(QLatin1String("display")));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
