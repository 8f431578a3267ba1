#include "runningprogram.h"
#include "windowprobe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

// The result line of the running program, selected with the mouse as a person would: on X11
// the selection is the primary selection, which any other program (here, this test) can paste.
class tst_Clipboard : public QObject
{
    Q_OBJECT

private slots:
    void doubleClickSelectsANumber();
};

void tst_Clipboard::doubleClickSelectsANumber()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    RunningProgram program;
    QVERIFY(program.start());
    const QRect line = program.onScreen(QStringLiteral("Label2"));
    program.click(QStringLiteral("Command2"));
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
    auto *label = WindowProbe::resultLine(program.reference());
    const QFontMetrics metrics(label->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("00  00  00  00  00  00"));
    const QPoint first(line.center().x() - width / 2 + metrics.horizontalAdvance(QLatin1Char('0')),
                       line.top() + label->contentsRect().top() + metrics.height() / 2);
    program.clickAt(first, 2);
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^\\d\\d$"))
                                 .match(QGuiApplication::clipboard()->text(QClipboard::Selection))
                                 .hasMatch(),
                             5000);
}

QTEST_MAIN(tst_Clipboard)
#include "tst_clipboard.moc"
