/*
 * Fills a test's table with ways to end the program, each row holding a function that acts on the
 * RunningProgram it is given, by mouse, key or close message.
 */
#include "endings.h"

#include "runningprogram.h"

#include <QTest>

void Endings::addRows()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("CLOSE button") << Ending(
        [](RunningProgram &p) { p.click(QStringLiteral("Command1")); });
    QTest::newRow("CLOSE menu item")
        << Ending([](RunningProgram &p) { p.clickAt(p.menuItem(QStringLiteral("menu2"))); });
    QTest::newRow("Alt+C") << Ending([](RunningProgram &p) { p.key(QStringLiteral("alt+c")); });
    QTest::newRow("frame's close box") << Ending([](RunningProgram &p) { p.closeFrame(); });
    // The sweep must be under way before the close message is sent, hence the wait between the
    // two.
    QTest::newRow("frame's close box during a sweep") << Ending([](RunningProgram &p) {
        p.click(QStringLiteral("Command2"));
        QTest::qWait(800); // well into the sweep's 2.2 s
        p.closeFrame();
    });
}
