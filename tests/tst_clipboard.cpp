#include "runningprogram.h"
#include "windowprobe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {
// What this test holds on the clipboard before the program may take it.
const QString Before = QStringLiteral("held by the test");
} // namespace

// The result line of the running program as another X client meets it. Selected with the mouse
// as a person would, its selection is the primary selection, which any other program (here,
// this test) can paste; its menu's Copy All Draws takes the clipboard alone, and only once there
// is a result. One fresh program for all three, its first sweep the one they read.
class tst_Clipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyAllDrawsUnavailableUntilTheFirstResult();
    void doubleClickSelectsANumber();
    void copyAllDrawsLeavesThePrimarySelection();

private:
    int visibleWindows() const;
    // The result line's menu opened with the mouse, and an entry chosen by its access key.
    void chooseFromMenu(const QString &accessKey);
    // Copy All Draws every way a user has: the menu's entry, then Ctrl+Shift+C on the line.
    void tryCopyAllDraws();

    std::unique_ptr<RunningProgram> m_program;
};

void tst_Clipboard::initTestCase()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    m_program = std::make_unique<RunningProgram>();
    QVERIFY(m_program->start());
}

int tst_Clipboard::visibleWindows() const
{
    const QString ids = RunningProgram::xdotool(
        {"search", "--all", "--onlyvisible", "--pid", QString::number(m_program->processId())});
    return ids.isEmpty() ? 0 : int(ids.split(QLatin1Char('\n')).size());
}

void tst_Clipboard::chooseFromMenu(const QString &accessKey)
{
    const int windows = visibleWindows();
    m_program->moveTo(m_program->onScreen(QStringLiteral("Label2")).center());
    RunningProgram::xdotool({"click", "3"});
    // The menu is a window of its own: its key goes to it once it is there.
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows() > windows, 5000);
    m_program->key(accessKey);
}

void tst_Clipboard::tryCopyAllDraws()
{
    const int windows = visibleWindows();
    chooseFromMenu(QStringLiteral("d"));
    if (QTest::currentTestFailed())
        return;
    // An unavailable entry leaves the menu open.
    m_program->key(QStringLiteral("Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), windows, 5000);
    m_program->click(QStringLiteral("Label2"));
    m_program->key(QStringLiteral("ctrl+shift+c"));
}

void tst_Clipboard::copyAllDrawsUnavailableUntilTheFirstResult()
{
    QGuiApplication::clipboard()->setText(Before);
    tryCopyAllDraws();
    if (QTest::currentTestFailed())
        return;
    m_program->click(QStringLiteral("Command2"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->showsResult(RunningProgram::screenshot()), 8000);
    // The tries reached the program's queue long before the sweep's result.
    QCOMPARE(QGuiApplication::clipboard()->text(), Before);
}

void tst_Clipboard::doubleClickSelectsANumber()
{
    const QRect line = m_program->onScreen(QStringLiteral("Label2"));
    // The sweep has ended when START is back: Space on it would draw again, so wait for the line.
    auto hasResult = [&line] {
        const QImage shot = RunningProgram::screenshot().copy(line);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == QColor(255, 128, 0))
                    return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasResult(), 8000);

    // Where the first of the six numbers is drawn: the line is centred, every digit as wide.
    auto *label = WindowProbe::resultLine(m_program->reference());
    const QFontMetrics metrics(label->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("00  00  00  00  00  00"));
    const QPoint first(line.center().x() - width / 2 + metrics.horizontalAdvance(QLatin1Char('0')),
                       line.top() + label->contentsRect().top() + metrics.height() / 2);
    m_program->clickAt(first, 2);
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^\\d\\d$"))
                                 .match(QGuiApplication::clipboard()->text(QClipboard::Selection))
                                 .hasMatch(),
                             5000);
}

void tst_Clipboard::copyAllDrawsLeavesThePrimarySelection()
{
    // The number the double-click selected is what the user last selected.
    const QString selected = QGuiApplication::clipboard()->text(QClipboard::Selection);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d$")).match(selected).hasMatch(),
             qPrintable(selected));
    QStringList numbers;
    for (int n : m_program->board(RunningProgram::screenshot()).yellow)
        numbers.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    QCOMPARE(numbers.size(), 6);
    QGuiApplication::clipboard()->setText(Before);
    chooseFromMenu(QStringLiteral("d"));
    if (QTest::currentTestFailed())
        return;
    // The one result so far, a line ended as on Linux.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                              numbers.join(QStringLiteral("  ")) + QLatin1Char('\n'), 5000);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), selected);
}

QTEST_MAIN(tst_Clipboard)
#include "tst_clipboard.moc"
