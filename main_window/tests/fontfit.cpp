// Opens the main window under the font configuration it is given and prints, one a line, each
// text that does not fit its box ("overflow NAME") and each that was made smaller than designed
// ("smaller NAME"). tst_fallbackfonts runs it once for each configuration.
#include "mainwindow.h"
#include "scriptedrandomsource.h"
#include "windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

bool fits(const QLabel *label, const QString &text)
{
    return QFontMetricsF(label->font()).horizontalAdvance(text) <= label->contentsRect().width();
}

void report(bool failed, const char *what, const QString &name)
{
    if (failed)
        std::printf("%s %s\n", what, qPrintable(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    WindowProbe::FakeSound silence;
    MainWindow window(std::make_unique<ScriptedRandomSource>(QList<float>{0}), silence);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    auto *result = WindowProbe::resultLine(window);
    report(!fits(result, QStringLiteral("38  39  40  41  42  43")), "overflow", "result");
    report(result->font().pointSizeF() < 16.2, "smaller", "result");
    for (int i = 0; i < Draw::Highest; ++i) {
        auto *cell = WindowProbe::cell(window, i);
        report(!fits(cell, cell->text()), "overflow", cell->objectName());
        report(cell->font().pointSizeF() < 18, "smaller", cell->objectName());
    }
    auto *sound = WindowProbe::control<QCheckBox>(window, QStringLiteral("Check1"));
    report(sound->sizeHint().width() > sound->width(), "overflow", "SOUND");
    report(sound->font().pointSizeF() < 9, "smaller", "SOUND");
    QMenuBar *menu = window.menuBar();
    for (QAction *action : menu->actions())
        report(!menu->rect().contains(menu->actionGeometry(action)), "overflow", action->text());
    report(menu->findChild<QToolButton *>()->isVisible(), "overflow", "menu bar");
    report(menu->font().pointSizeF() < QApplication::font().pointSizeF(), "smaller", "menu bar");
    return 0;
}
