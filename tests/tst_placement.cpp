#include "runningprogram.h"

#include <QGuiApplication>
#include <QMargins>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cmath>

// Where the windows appear: the frame, the window manager's title bar included, in the middle
// of the screen, or, larger than the screen, with its top-left corner on it, from the moment
// they are seen. Runs on the screen TAMAKAZU_SCREEN gives Xvfb, with the window manager
// TAMAKAZU_WINDOW_MANAGER names (or none, as the other session tests).
class tst_Placement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void centredOrOnScreen_data();
    void centredOrOnScreen();

private:
    static QString run(const QString &program, const QStringList &args);
    static QRect frameOf(const QString &window);
    static bool placed(const QRect &frame, qreal scale);
    static QString described(const char *what, const QString &window);

    QProcess m_windowManager;
};

QString tst_Placement::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QRect tst_Placement::frameOf(const QString &window)
{
    // The client's place on the root window, and the frame the window manager put round it.
    const QString info = run(QStringLiteral("xwininfo"), {"-id", window});
    auto value = [&info](const char *key) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(key)));
        return re.match(info).captured(1).toInt();
    };
    const QRect client(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                       value("Width"), value("Height"));
    const QRegularExpressionMatch extents
        = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
              .match(run(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"}));
    const QMargins margins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                           extents.captured(2).toInt(), extents.captured(4).toInt());
    return client.marginsAdded(margins);
}

QString tst_Placement::described(const char *what, const QString &window)
{
    const QRect frame = frameOf(window);
    return QStringLiteral("%1's frame at %2,%3 %4x%5")
        .arg(QLatin1String(what))
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

bool tst_Placement::placed(const QRect &frame, qreal scale)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int left = std::max(0, (screen.width() - frame.width()) / 2);
    const int top = std::max(0, (screen.height() - frame.height()) / 2);
    // Positions are set in the program's own units, a pixel at scale 1.
    const int slack = int(std::ceil(scale)) + 1;
    return std::abs(frame.left() - left) <= slack && std::abs(frame.top() - top) <= slack;
}

void tst_Placement::initTestCase()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    const QString windowManager = qEnvironmentVariable("TAMAKAZU_WINDOW_MANAGER");
    if (windowManager.isEmpty())
        return;
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(windowManager, {"--sm-disable"});
    QVERIFY(m_windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                 .contains(QLatin1String("window id")),
                             10000);
}

void tst_Placement::cleanupTestCase()
{
    m_windowManager.terminate();
    m_windowManager.waitForFinished(5000);
}

void tst_Placement::centredOrOnScreen_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
    QTest::newRow("3x") << 3.0;
}

void tst_Placement::centredOrOnScreen()
{
    QFETCH(qreal, scale);
    RunningProgram program;
    QVERIFY(program.start(scale));
    const QString main = program.windowId(QStringLiteral("タマカズ Ver1.0"));
    QTRY_VERIFY2_WITH_TIMEOUT(placed(frameOf(main), scale),
                              qPrintable(described("main window", main)), 3000);
    // The window manager tells the frame before the window shows: it does not move once seen.
    QCOMPARE(program.windowGeometry(main).topLeft(), program.origin());

    program.key(QStringLiteral("alt+v"));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasVisibleWindow(QStringLiteral("Version")), 5000);
    const QString about = program.windowId(QStringLiteral("Version"));
    const QPoint shown = program.windowGeometry(about).topLeft();
    QTRY_VERIFY2_WITH_TIMEOUT(placed(frameOf(about), scale),
                              qPrintable(described("About window", about)), 3000);
    QCOMPARE(program.windowGeometry(about).topLeft(), shown);
}

QTEST_MAIN(tst_Placement)
#include "tst_placement.moc"
