/*
 * Checks that the main window stays readable where the faces it is designed for are missing. Two
 * tests look at a window in this process, whose font set initTestCase() verifies first: one asks
 * which face the text is really drawn with, the other collects Qt's messages during a painted
 * sweep. A font configuration holds for a whole process, so the size test starts a helper program
 * for each one and reads the report it prints.
 */
#include "mainwindow.h"
#include "scriptedrandomsource.h"
#include "windowprobe.h"

#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

namespace {
// A Qt message handler is a plain function without a context argument, so its record lives outside
// the class.
QStringList messages;
void record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}
} // namespace

// Runs with a font configuration that has none of the mapped faces (tests/unmapped-fonts.conf):
// Japanese text must still come out of a real Japanese face, and quietly.
class tst_FallbackFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void japaneseTextUsesTheSystemsFace_data();
    void japaneseTextUsesTheSystemsFace();
    void aSweepSaysNothing();
    void textsFitTheirBoxes_data();
    void textsFitTheirBoxes();

private:
    WindowProbe::FakeSound m_sound;
};

void tst_FallbackFonts::initTestCase()
{
    const QStringList families = QFontDatabase::families();
    // A skip in initTestCase() skips the tests that follow as well.
    if (!families.contains(QStringLiteral("Unmapped Gothic")))
        QSKIP("runs under tests/unmapped-fonts.conf");
    // A mapped face, if present, could be picked first and the fallback would go untested.
    for (const char *mapped : {"IPAGothic", "IPAPGothic", "Liberation Serif", "DejaVu Sans"})
        QVERIFY(!families.contains(QLatin1String(mapped)));
}

void tst_FallbackFonts::japaneseTextUsesTheSystemsFace_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("title band") << "Label3";
    QTest::newRow("board number") << "number(0)";
}

void tst_FallbackFonts::japaneseTextUsesTheSystemsFace()
{
    QFETCH(QString, control);
    MainWindow window(std::make_unique<ScriptedRandomSource>(QList<float>{0}), m_sound);
    auto *label = WindowProbe::control<QLabel>(window, control);
    const QString text = label->text() + QStringLiteral("タマカズ");
    // A label's font is only a request. Laying the text out shows the face really used, run by
    // run, since one line can mix several.
    QTextLayout layout(text, label->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun &run : runs) {
        QCOMPARE(run.rawFont().familyName(), QStringLiteral("Unmapped Gothic"));
        for (quint32 glyph : run.glyphIndexes())
            QVERIFY2(glyph != 0, "a character would show as a box");
    }
}

void tst_FallbackFonts::aSweepSaysNothing()
{
    MainWindow window(
        std::make_unique<ScriptedRandomSource>(ScriptedRandomSource::valuesFor({1, 2, 3, 4, 5, 6})),
        m_sound);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    messages.clear();
    // Installed once the window is up, so messages from creating it do not count.
    const QtMessageHandler previous = qInstallMessageHandler(record);
    window.start();
    for (int i = 0; i < Sweep::Steps; ++i) {
        WindowProbe::tick(window);
        window.grab(); // paint every frame
    }
    // Restored before the check, so a failure is reported in the usual way and not into the list.
    qInstallMessageHandler(previous);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void tst_FallbackFonts::textsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<bool>("designedSizes");
    QTest::newRow("the mapped faces") << "/etc/fonts/fonts.conf" << true;
    QTest::newRow("DejaVu alone") << "fonts-dejavu.conf" << false;
    QTest::newRow("Liberation and DejaVu, no Japanese face") << "fonts-latin.conf" << false;
    QTest::newRow("one Japanese face the program does not know") << "unmapped-fonts.conf" << false;
}

// The window under another font configuration, in a process of its own (tests/fontfit.cpp):
// the widest result line, every board number, SOUND and the three menu commands in view.
void tst_FallbackFonts::textsFitTheirBoxes()
{
    QFETCH(QString, configuration);
    QFETCH(bool, designedSizes);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"),
                       QDir(qEnvironmentVariable("TAMAKAZU_FONTCONFIGS")).filePath(configuration));
    QProcess fontfit;
    fontfit.setProcessEnvironment(environment);
    fontfit.start(qEnvironmentVariable("TAMAKAZU_FONTFIT"), {});
    QVERIFY(fontfit.waitForFinished(60000));
    // The helper returns 1 when its window never appears, and an empty report would then prove
    // nothing.
    QCOMPARE(fontfit.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(fontfit.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^overflow "))), QStringList());
    // A smaller face is expected exactly where the designed ones are missing, so a fallback row
    // without any "smaller" line fails too.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^smaller "))).isEmpty(),
             designedSizes);
}

QTEST_MAIN(tst_FallbackFonts)
#include "tst_fallbackfonts.moc"
