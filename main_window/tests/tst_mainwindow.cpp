/*
 * Drives the main window through its commands and checks what the board, the result line, the
 * focus, the clipboard and the sound calls show. init() builds a fresh window around a scripted
 * random source and a fake sound, so a test knows which six numbers a START will draw. Tests then
 * call start() and advance the sweep by hand with tick() or sweep(), while realTimerRunsTheSweep()
 * and stallDoesNotSkipSteps() let the window's own timer do it. Cells are indexed from 0 and show
 * index + 1, and a sweep takes 44 steps: one for each of the 43 cells and an end step that shows
 * the result.
 */
#include "fonts.h"
#include "mainwindow.h"
#include "precisetimer.h"
#include "scriptedrandomsource.h"
#include "twips.h"
#include "windowprobe.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

using WindowProbe::resultLine;

namespace {
// White is a cell at rest, cyan the cell the sweep stands on, yellow a drawn number the sweep has
// passed.
const QColor White(255, 255, 255);
const QColor Cyan(0, 255, 255);
const QColor Yellow(255, 255, 0);
#ifdef Q_OS_WIN
// Copied draws end each line the platform's way, so the expected clipboard text differs on
// Windows.
const QString LineEnd = QStringLiteral("\r\n");
#else
const QString LineEnd = QStringLiteral("\n");
#endif

// Something the user does to the window.
using Press = std::function<void(MainWindow &)>;
} // namespace

// Lets a Press be stored in a test data column and fetched again with QFETCH. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Press)

// The main window driven through its own handlers: layout, load, the draw and the sweep.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each test function, and around each row of a data-driven one,
    // so no row sees the window of the row before.
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void clientAreaIsFixed();
    void captions();
    void overlapsKeepTheLowerInFront();
    void loadLeavesTheWindowAtRest();
    void focusAndTabOrder();

    void startDrawsAndDisables();
    void startClearsThePreviousSweep();
    void sweepTickByTick();
    void sweepEdges_data();
    void sweepEdges();
    void soundFollowsTheCheckBoxEveryTick();
    void startFromEachCommand_data();
    void startFromEachCommand();
    void commandsChangeInOrder();
    void realTimerRunsTheSweep();
    void focusReturnsWhenTheSweepEnds_data();
    void focusReturnsWhenTheSweepEnds();
    void resultLineSelectsAndCopies();
    void copyAllDraws_data();
    void copyAllDraws();
    void stallDoesNotSkipSteps_data();
    void stallDoesNotSkipSteps();

private:
    // The picks are the numbers in the order they are drawn, six for each START the test will
    // make.
    void makeWindow(std::initializer_list<int> picks);
    QLabel *cell(int i) const;
    QColor colour(int i) const;
    QList<QObject *> commands() const;
    // True only if all five commands are in the given state. With some on and some off it is false
    // for either argument, so it is not enough to negate one answer to get the other.
    bool allCommandsEnabled(bool enabled) const;
    void tick(int times = 1) { WindowProbe::tick(*m_window, times); }
    void sweep() { WindowProbe::sweep(*m_window); }

    std::unique_ptr<MainWindow> m_window;
    // Points into the source that m_window owns, for reading its counters. It is valid only as
    // long as that window lives, and makeWindow() sets it anew.
    ScriptedRandomSource *m_random = nullptr;
    // The window plays through a reference to this, so it must outlive the window. Members are
    // destroyed in reverse order, this one before m_window, which is why cleanup() resets the
    // window itself.
    WindowProbe::FakeSound m_sound;
};

void tst_MainWindow::init()
{
    // Drawn out of order on purpose of the checks: the result line must show them sorted, as 01 04
    // 17 25 38 42.
    makeWindow({38, 4, 17, 25, 1, 42});
}

void tst_MainWindow::cleanup()
{
    m_window.reset();
    m_sound.calls.clear();
}

void tst_MainWindow::makeWindow(std::initializer_list<int> picks)
{
    auto random = std::make_unique<ScriptedRandomSource>(ScriptedRandomSource::valuesFor(picks));
    // Taken before the move below, which leaves the local pointer empty.
    m_random = random.get();
    m_sound.calls.clear();
    // When a test calls this a second time, the new window is built before the assignment destroys
    // the old one. m_random already points to the new source by then.
    m_window = std::make_unique<MainWindow>(std::move(random), m_sound);
}

QLabel *tst_MainWindow::cell(int i) const
{
    return WindowProbe::cell(*m_window, i);
}

QColor tst_MainWindow::colour(int i) const
{
    return WindowProbe::colour(*m_window, i);
}

QList<QObject *> tst_MainWindow::commands() const
{
    QList<QObject *> list;
    // Three menu actions and two buttons have no closer common base than QObject, so they are
    // looked up as that.
    for (const char *name : {"menu1", "menu2", "menu3", "Command1", "Command2"})
        list.append(WindowProbe::control<QObject>(*m_window, QLatin1String(name)));
    return list;
}

bool tst_MainWindow::allCommandsEnabled(bool enabled) const
{
    for (QObject *command : commands()) {
        // QAction and QWidget both have an "enabled" property, so reading it by name serves the
        // whole mixed list.
        if (command->property("enabled").toBool() != enabled)
            return false;
    }
    return true;
}

// Cells go down a column, ten to each, 360 twips apart, and the columns are 600 apart. Index 42 is
// column 4, row 2: x is 120 + 4 * 600 = 2520 and y is 120 + 2 * 360 = 840.
void tst_MainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    // Board cells count from the panel's inside, within its two-pixel border.
    QTest::addColumn<QPoint>("inset");
    const QPoint none(0, 0), border(2, 2);
    QTest::newRow("title band") << "Label3" << QRect(120, 120, 3132, 252) << none;
    QTest::newRow("result line") << "Label2" << QRect(120, 480, 3132, 492) << none;
    QTest::newRow("board") << "Picture1" << QRect(120, 1080, 3132, 3972) << none;
    QTest::newRow("SOUND") << "Check1" << QRect(2400, 5160, 852, 252) << none;
    QTest::newRow("CLOSE") << "Command1" << QRect(120, 5520, 1572, 492) << none;
    QTest::newRow("START") << "Command2" << QRect(1680, 5520, 1572, 492) << none;
    QTest::newRow("01 top left") << "number(0)" << QRect(120, 120, 372, 372) << border;
    QTest::newRow("10 bottom of first column")
        << "number(9)" << QRect(120, 3360, 372, 372) << border;
    QTest::newRow("11 top of second column") << "number(10)" << QRect(720, 120, 372, 372) << border;
    QTest::newRow("43 third of fifth column")
        << "number(42)" << QRect(2520, 840, 372, 372) << border;
}

void tst_MainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QPoint, inset);
    auto *widget = WindowProbe::control(*m_window, name);
    QVERIFY(widget);
    // The inset is added after the conversion because it is in pixels already.
    QCOMPARE(widget->geometry(),
             Twips::toRect(twips.x(), twips.y(), twips.width(), twips.height()).translated(inset));
    // The window has not been shown here, so isVisible() would be false for every control;
    // isHidden() tells only whether the control itself was hidden.
    QVERIFY(!widget->isHidden());
}

void tst_MainWindow::clientAreaIsFixed()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The size is that of the central widget, so the menu bar's height comes on top of it and does
    // not eat into the design's area.
    QCOMPARE(m_window->centralWidget()->size(), Twips::toSize(3384, 6132));
    QCOMPARE(m_window->centralWidget()->y(), m_window->menuBar()->height());
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Every visible control lies inside the client area; the working storage has no widget.
    const QRect client = m_window->centralWidget()->rect();
    for (QWidget *child :
         m_window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(client.contains(child->geometry()), qPrintable(child->objectName()));
    // The six are the title band, the result line, the board, the check box and the two buttons.
    // The 43 cells do not count, being children of the board.
    QCOMPARE(m_window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(),
             6);
}

void tst_MainWindow::captions()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("タマカズ Ver1.0"));
    QCOMPARE(WindowProbe::control<QLabel>(*m_window, QStringLiteral("Label3"))->text(),
             QStringLiteral("タマカズ Ver1.0"));
    QStringList menu;
    for (QAction *action : m_window->menuBar()->actions()) {
        menu.append(action->text());
        // The items act at once when chosen: none opens a submenu, and their only keys are the
        // access keys in the captions.
        QVERIFY(!action->menu());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(menu, (QStringList{"CLOSE(&C)", "START(&S)", "Version(&V)"}));
    QCOMPARE(WindowProbe::control<QPushButton>(*m_window, QStringLiteral("Command1"))->text(),
             "CLOSE(&C)");
    QCOMPARE(WindowProbe::control<QPushButton>(*m_window, QStringLiteral("Command2"))->text(),
             "START(&S)");
    auto *sound = WindowProbe::control<QCheckBox>(*m_window, QStringLiteral("Check1"));
    QCOMPARE(sound->text(), QStringLiteral("SOUND"));
    QVERIFY(sound->isChecked());
    // Pads to two digits, so index 0 must read 01 and index 42 must read 43.
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(cell(i)->text(), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    // The result line's menu, with its access keys and the one key of its own.
    QStringList entries;
    for (QAction *action : resultLine(*m_window)->actions())
        entries.append(action->text());
    QCOMPARE(entries, (QStringList{"&Copy", "Select &All", "Copy All &Draws"}));
    QCOMPARE(resultLine(*m_window)->findChild<QAction *>(QStringLiteral("copyDraws"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+C")));
}

// Cells are 372 twips high but 360 apart, and CLOSE ends at 120 + 1572 = 1692 where START begins
// at 1680, so neighbours share a thin strip. The stacking order decides who is drawn and clicked
// there, and creating or raising the controls in another order would change it.
void tst_MainWindow::overlapsKeepTheLowerInFront()
{
    auto *board = WindowProbe::control(*m_window, QStringLiteral("Picture1"));
    // Each of these has its successor right below it in the same column. An index such as 9 would
    // not do, as 10 starts the next column.
    for (int i : {0, 8, 30}) {
        const QRect upper = cell(i)->geometry();
        QVERIFY(upper.intersects(cell(i + 1)->geometry()));
        // The upper cell's bottom row lies inside the lower cell too, so childAt() tells which of
        // them is in front.
        QCOMPARE(board->childAt(upper.center().x(), upper.bottom()), cell(i));
    }
    auto *close = WindowProbe::control(*m_window, QStringLiteral("Command1"));
    auto *start = WindowProbe::control(*m_window, QStringLiteral("Command2"));
    const QRect overlap = close->geometry() & start->geometry();
    QVERIFY(!overlap.isEmpty());
    QCOMPARE(m_window->centralWidget()->childAt(overlap.center()), close);
}

// Building the window seeds the random source once but draws nothing; the timer has its 50 ms
// interval set and waits for START.
void tst_MainWindow::loadLeavesTheWindowAtRest()
{
    QCOMPARE(m_random->reseeds, 1);
    QCOMPARE(m_random->draws, 0);
    auto *timer = WindowProbe::timer(*m_window);
    QCOMPARE(timer->interval(), 50);
    QVERIFY(!timer->isEnabled());
    QVERIFY(!m_window->sweep().isRunning());
    QCOMPARE(m_window->sweep().nextStep(), 0);
    QCOMPARE(resultLine(*m_window)->text(), QString());
    QVERIFY(allCommandsEnabled(true));
    for (int i = 0; i < Draw::Highest; ++i) {
        QCOMPARE(colour(i), White);
        const QFont font = cell(i)->font();
        QCOMPARE(font.families(), Fonts::design(Fonts::Face::Numbers, 18).families());
        QCOMPARE(font.pointSizeF(), 18.0);
        QVERIFY(font.bold());
    }
    // Showing the window starts nothing.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!timer->isEnabled());
    QVERIFY(m_sound.calls.isEmpty());
}

void tst_MainWindow::focusAndTabOrder()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Four tabs must come back to the start, which shows that the ring has these four controls and
    // no other. The result line is not in it, since it takes the focus by click only.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, (QStringList{"Picture1", "Command2", "Command1", "Check1", "Picture1"}));
}

void tst_MainWindow::startDrawsAndDisables()
{
    m_window->start();
    QCOMPARE(m_random->draws, 6);
    // The sweep keeps the numbers in drawing order as well as sorted, and the two must not be
    // mixed up.
    QCOMPARE(m_window->sweep().drawn(), (Draw::Numbers{38, 4, 17, 25, 1, 42}));
    QCOMPARE(m_window->sweep().ascending(), (Draw::Numbers{1, 4, 17, 25, 38, 42}));
    QVERIFY(allCommandsEnabled(false));
    QVERIFY(WindowProbe::timer(*m_window)->isEnabled());
    // Nothing of the draw shows before the sweep reaches it.
    QCOMPARE(resultLine(*m_window)->text(), QString());
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(colour(i), White);
}

// The first sweep leaves six yellow cells and a result behind. START has to wipe both before its
// first step, or old yellow cells would pass for numbers of the new draw.
void tst_MainWindow::startClearsThePreviousSweep()
{
    m_window->start();
    sweep();
    auto *result = resultLine(*m_window);
    QVERIFY(!result->text().isEmpty());
    QCOMPARE(colour(0), Yellow);
    m_window->start();
    QCOMPARE(result->text(), QString());
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(colour(i), White);
    QVERIFY(m_window->sweep().isRunning());
    QCOMPARE(m_window->sweep().nextStep(), 0);
}

void tst_MainWindow::sweepTickByTick()
{
    // Holds numbers, not indexes, hence the i + 1 in the lookups below.
    const QSet<int> drawn{38, 4, 17, 25, 1, 42};
    m_window->start();
    for (int c = 0; c < Draw::Highest; ++c) {
        QCOMPARE(m_window->sweep().nextStep(), c);
        tick();
        QCOMPARE(m_window->sweep().nextStep(), c + 1);
        // The whole board is checked after each tick, so a cell left cyan or coloured too early is
        // caught. At c = 4, cell 4 is cyan, cells 0 and 3 (numbers 1 and 4) are yellow and the
        // rest are white.
        for (int i = 0; i < Draw::Highest; ++i) {
            QColor expected = White;
            if (i == c)
                expected = Cyan;
            else if (i < c && drawn.contains(i + 1))
                expected = Yellow;
            QVERIFY2(colour(i) == expected,
                     qPrintable(QStringLiteral("tick %1 cell %2").arg(c).arg(i)));
        }
        QVERIFY(allCommandsEnabled(false));
    }
    tick(); // the end tick
    int yellow = 0, white = 0;
    for (int i = 0; i < Draw::Highest; ++i) {
        if (colour(i) == Yellow) {
            ++yellow;
            QVERIFY(drawn.contains(i + 1));
        } else if (colour(i) == White) {
            ++white;
        }
    }
    // Six and 37 make 43, so no cell is left cyan by the end step.
    QCOMPARE(yellow, 6);
    QCOMPARE(white, 37);
    // The step counter is back at 0 for the next START, not left at 44.
    QCOMPARE(m_window->sweep().nextStep(), 0);
    QCOMPARE(resultLine(*m_window)->text(), QStringLiteral("01  04  17  25  38  42"));
    QVERIFY(!WindowProbe::timer(*m_window)->isEnabled());
    QVERIFY(allCommandsEnabled(true));
    QCOMPARE(m_sound.calls.size(), Sweep::Steps);
}

void tst_MainWindow::sweepEdges_data()
{
    // For number 1 the cell is cyan after the first tick and yellow after the second, with step 2
    // next. For 43 it is cyan after tick 43 and yellow only after tick 44, the end step, which
    // also resets the counter and shows the result.
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("cyanAfterTick");
    // After the tick that turns it yellow.
    QTest::addColumn<int>("nextStep");
    QTest::addColumn<QString>("result");
    QTest::newRow("1, the first cell") << 1 << 0 << 2 << "";
    QTest::newRow("43, the last cell") << 43 << 42 << 0 << "01  20  21  22  23  43";
}

void tst_MainWindow::sweepEdges()
{
    QFETCH(int, number);
    QFETCH(int, cyanAfterTick);
    QFETCH(int, nextStep);
    QFETCH(QString, result);
    makeWindow({1, 43, 20, 21, 22, 23});
    const int i = number - 1;
    m_window->start();
    // For number 1 this is tick(0), so the cell is looked at before the sweep has moved.
    tick(cyanAfterTick);
    QCOMPARE(colour(i), White);
    tick();
    QCOMPARE(colour(i), Cyan);
    tick();
    QCOMPARE(colour(i), Yellow);
    QCOMPARE(m_window->sweep().nextStep(), nextStep);
    QCOMPARE(resultLine(*m_window)->text(), result);
}

void tst_MainWindow::soundFollowsTheCheckBoxEveryTick()
{
    auto *sound = WindowProbe::control<QCheckBox>(*m_window, QStringLiteral("Check1"));
    // Each tick is asked for a step ahead: START asks for the first step's.
    m_window->start();
    tick(10);
    // One call from START and one from each of the ten ticks.
    QCOMPARE(m_sound.calls.size(), 11);
    sound->setChecked(false); // takes back the tick already asked for
    QCOMPARE(m_sound.stops.size(), 1);
    tick(10);
    QCOMPARE(m_sound.calls.size(), 11);
    sound->setChecked(true); // asks for the next step's at once
    QCOMPARE(m_sound.calls.size(), 12);
    // Twenty of the 44 ticks are done, so 24 remain. The first 23 each ask for the following
    // step's sound and the last asks for none: 12 + 23 = 35.
    tick(24); // to the end tick, which plays too and asks for none after it
    QCOMPARE(m_sound.calls.size(), 35);
    QCOMPARE(m_sound.stops.size(), 1);
    QVERIFY(allCommandsEnabled(true));
    for (const WindowProbe::FakeSound::Call &call : std::as_const(m_sound.calls)) {
        QCOMPARE(call.name, QByteArray("tamakazu.wav"));
    }
}

void tst_MainWindow::startFromEachCommand_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("START button clicked") << Press([](MainWindow &window) {
        QTest::mouseClick(WindowProbe::control(window, QStringLiteral("Command2")), Qt::LeftButton);
    });
    QTest::newRow("START menu item") << Press([](MainWindow &window) {
        WindowProbe::control<QAction>(window, QStringLiteral("menu1"))->trigger();
    });
    // The key goes to the window, not to a control, so it has to arrive by way of the access key.
    QTest::newRow("Alt+S") << Press(
        [](MainWindow &window) { QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier); });
    QTest::newRow("Space on the focused button") << Press([](MainWindow &window) {
        QWidget *start = WindowProbe::control(window, QStringLiteral("Command2"));
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Space);
    });
}

void tst_MainWindow::startFromEachCommand()
{
    QFETCH(Press, press);
    m_window->show();
    // Key presses and setFocus() depend on an active window, so this wait comes before the press.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *start = WindowProbe::control(*m_window, QStringLiteral("Command2"));
    press(*m_window);
    QCOMPARE(m_random->draws, 6);
    QVERIFY(allCommandsEnabled(false));
    // Once more while the sweep runs: nothing happens.
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::AltModifier);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(m_random->draws, 6);
}

// Records each command's enabled changes, in the order they happen.
class EnabledLog : public QObject
{
public:
    // Actions report a change by signal, but widgets have no such signal and only receive an
    // event, so the buttons are watched through an event filter. Both write to the same list,
    // which keeps the order across the two kinds.
    explicit EnabledLog(const QList<QObject *> &commands)
    {
        for (QObject *command : commands) {
            if (auto *action = qobject_cast<QAction *>(command)) {
                connect(action, &QAction::enabledChanged, this, [this, action](bool on) {
                    entries.append(action->objectName() + (on ? "+" : "-"));
                });
            } else {
                command->installEventFilter(this);
            }
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event arrives after the state has changed, so isEnabled() gives the new one. The
        // filter sits only on the commands that are not actions, here the two buttons, which is
        // what the cast relies on.
        if (event->type() == QEvent::EnabledChange)
            entries.append(watched->objectName()
                           + (static_cast<QWidget *>(watched)->isEnabled() ? "+" : "-"));
        // Returning false passes the event on, so the button still repaints in its new state.
        return false;
    }
    QStringList entries;
};

void tst_MainWindow::commandsChangeInOrder()
{
    // Attached before START, since the commands are disabled inside that call.
    EnabledLog log(commands());
    m_window->start();
    QCOMPARE(log.entries, (QStringList{"menu1-", "menu2-", "menu3-", "Command1-", "Command2-"}));
    log.entries.clear();
    tick(Draw::Highest);
    QVERIFY(log.entries.isEmpty());
    tick();
    // The menu items come back in the order they went, but Command2 comes back before Command1.
    QCOMPARE(log.entries, (QStringList{"menu1+", "menu2+", "menu3+", "Command2+", "Command1+"}));
}

void tst_MainWindow::realTimerRunsTheSweep()
{
    auto *result = resultLine(*m_window);
    m_window->start();
    // A sweep takes about 44 * 50 = 2200 ms, and the limit leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("01  04  17  25  38  42"), 10000);
    QCOMPARE(m_sound.calls.size(), Sweep::Steps);
    QVERIFY(allCommandsEnabled(true));
}

void tst_MainWindow::focusReturnsWhenTheSweepEnds_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    // Keys during the sweep do what they always do: Tab moves on, commands are unavailable.
    QTest::addColumn<QTestEventList>("duringSweep");
    QTest::addColumn<QString>("focusAfter");
    // Total draws after the key is pressed a second time. With the focus back on START that press
    // draws six more, 12 in all; with the focus on the board it draws nothing, so the total stays
    // 6, or 0 where START was never pressed.
    QTest::addColumn<int>("drawsAfterSameKey");
    QTestEventList tab;
    tab.addKeyClick(Qt::Key_Tab);
    QTest::newRow("Space on START")
        << "Command2" << int(Qt::Key_Space) << QTestEventList() << "Command2" << 12;
    QTest::newRow("Enter on START")
        << "Command2" << int(Qt::Key_Return) << QTestEventList() << "Command2" << 12;
    // Disabling START passes the focus along the tab order, over the disabled CLOSE to Check1, and
    // the Tab then takes it to Picture1. The user has moved it by then, so the end of the sweep
    // must not pull it back.
    QTest::newRow("moved during the sweep: stays")
        << "Command2" << int(Qt::Key_Space) << tab << "Picture1" << 6;
    QTest::newRow("board focused: no change")
        << "Picture1" << int(Qt::Key_Space) << QTestEventList() << "Picture1" << 0;
}

void tst_MainWindow::focusReturnsWhenTheSweepEnds()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QTestEventList, duringSweep);
    QFETCH(QString, focusAfter);
    QFETCH(int, drawsAfterSameKey);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    WindowProbe::control(*m_window, from)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // The focus widget is asked for again, because it is no longer the one the first key went to.
    duringSweep.simulate(QApplication::focusWidget());
    sweep();
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(m_random->draws, drawsAfterSameKey);
}

void tst_MainWindow::resultLineSelectsAndCopies()
{
    auto *result = resultLine(*m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->start();
    sweep();
    const QString text = QStringLiteral("01  04  17  25  38  42");
    QCOMPARE(result->text(), text);

    // A double-click on the first number selects it, and it alone.
    const QFontMetrics metrics(result->font());
    // The text is centred, so it begins half its width left of the middle. The click lands one
    // digit further in, between the 0 and the 1 of the first number, and half a line below the
    // top.
    const int left = result->contentsRect().center().x() - metrics.horizontalAdvance(text) / 2;
    const QPoint first(left + metrics.horizontalAdvance(QStringLiteral("0")),
                       result->contentsRect().top() + metrics.height() / 2);
    QTest::mouseDClick(result, Qt::LeftButton, {}, first);
    QCOMPARE(result->selectedText(), QStringLiteral("01"));
    // The click gave it the focus, so Ctrl+C copies it.
    QGuiApplication::clipboard()->clear();
    QCOMPARE(QApplication::focusWidget(), result);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01"));
    // Emptied again, so the 01 found after the menu's Copy cannot be the one Ctrl+C left there.
    QGuiApplication::clipboard()->clear();

    // The context menu's Copy puts the selection on the clipboard; with nothing selected, the
    // whole line.
    QCOMPARE(result->contextMenuPolicy(), Qt::ActionsContextMenu);
    auto *copy = result->findChild<QAction *>(QStringLiteral("copyResult"));
    QVERIFY(result->actions().contains(copy));
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01"));
    // A length of 0 removes the selection, which sets up the whole-line case.
    result->setSelection(0, 0);
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    result->findChild<QAction *>(QStringLiteral("selectResult"))->trigger();
    QCOMPARE(result->selectedText(), text);

    // The look stays: centred, orange on black.
    QCOMPARE(result->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QCOMPARE(result->palette().color(QPalette::WindowText), QColor(255, 128, 0));
    QCOMPARE(result->palette().color(QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(result->focusPolicy(), Qt::ClickFocus);
}

void tst_MainWindow::copyAllDraws_data()
{
    QTest::addColumn<Press>("before");
    // Where the focus is when Ctrl+Shift+C is pressed.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("clipboard");
    // Put on the clipboard beforehand, so that a row where the keys must do nothing can be told
    // from one where they copy an empty text.
    const QString untouched = QStringLiteral("untouched");
    // Builds a Press that runs a number of whole sweeps and then, if asked, starts one more and
    // stops partway through it.
    const auto sweeps = [](int whole, int ticksIntoNext) {
        // The captures are copies, because the Press runs long after this function's variables are
        // gone.
        return Press([=](MainWindow &window) {
            for (int k = 0; k < whole; ++k) {
                window.start();
                WindowProbe::sweep(window);
            }
            if (ticksIntoNext > 0) {
                window.start();
                WindowProbe::tick(window, ticksIntoNext);
            }
        });
    };
    const QString first = QStringLiteral("01  04  17  25  38  42") + LineEnd;
    const QString second = QStringLiteral("01  20  21  22  23  43") + LineEnd;
    const QString third = QStringLiteral("02  08  15  27  33  40") + LineEnd;
    QTest::newRow("fresh") << sweeps(0, 0) << "Label2" << false << untouched;
    // Twenty ticks in, and after 43 in the next row, the result has not been shown yet, so there
    // is nothing to copy. Only the 44th tick enables the action.
    QTest::newRow("the first sweep under way") << sweeps(0, 20) << "Label2" << false << untouched;
    QTest::newRow("the first sweep before its result")
        << sweeps(0, Draw::Highest) << "Label2" << false << untouched;
    QTest::newRow("after the first sweep") << sweeps(1, 0) << "Label2" << true << first;
    // The action is enabled here, yet the keys do nothing, because the shortcut belongs to the
    // result line and the focus is elsewhere.
    QTest::newRow("after the first sweep, the board focused")
        << sweeps(1, 0) << "Picture1" << true << untouched;
    // One finished draw exists, but the action is off again while the next sweep runs.
    QTest::newRow("the second sweep under way") << sweeps(1, 1) << "Label2" << false << untouched;
    QTest::newRow("after three sweeps, oldest first")
        << sweeps(3, 0) << "Label2" << true << first + second + third;
}

// Every result since the window opened, as the result line showed each, once the first has
// ended and while no sweep runs; Ctrl+Shift+C on the result line only.
void tst_MainWindow::copyAllDraws()
{
    QFETCH(Press, before);
    QFETCH(QString, focus);
    QFETCH(bool, enabled);
    QFETCH(QString, clipboard);
    // Eighteen picks make three draws. The third, 33 8 27 2 15 40, must be copied as 02 08 15 27
    // 33 40.
    makeWindow({38, 4, 17, 25, 1, 42, 43, 20, 1, 22, 21, 23, 33, 8, 27, 2, 15, 40});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *copyDraws = resultLine(*m_window)->findChild<QAction *>(QStringLiteral("copyDraws"));
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    before(*m_window);
    QCOMPARE(copyDraws->isEnabled(), enabled);
    QWidget *focused = WindowProbe::control(*m_window, focus);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void tst_MainWindow::stallDoesNotSkipSteps_data()
{
    QTest::addColumn<int>("stallAtMs");
    QTest::newRow("before the first step") << 20;
    QTest::newRow("mid-sweep") << 1010;
    QTest::newRow("two steps before the end") << 2060;
}

// Blocks the event loop for 300 ms and checks that the sweep still shows all 44 steps in order,
// with the sound moved along with them. The last bound works out as 44 * 50 + 300 - 50 - 10 = 2440
// ms, against about 2200 for a sweep without a stall.
void tst_MainWindow::stallDoesNotSkipSteps()
{
    QFETCH(int, stallAtMs);
    const QSet<int> drawn{38, 4, 17, 25, 1, 42};
    // The fake sound's own clock, so the times of the sound calls and of the steps shown count
    // from the same origin.
    QElapsedTimer &clock = m_sound.clock;
    QList<double> shownAt;
    QList<QList<int>> cyan, yellow;
    // Connected after the window's own handler, so it sees each step as drawn.
    connect(WindowProbe::timer(*m_window), &PreciseTimer::tick, this, [&] {
        shownAt.append(clock.nsecsElapsed() / 1e6);
        cyan.append(QList<int>());
        yellow.append(QList<int>());
        for (int i = 0; i < Draw::Highest; ++i) {
            if (colour(i) == Cyan)
                cyan.last().append(i + 1);
            if (colour(i) == Yellow)
                yellow.last().append(i + 1);
        }
    });
    auto *result = resultLine(*m_window);
    // Started before START, which already asks for the first step's sound.
    clock.start();
    m_window->start();
    // Sleeping in a timer callback holds up the window's own thread, so no step can be drawn until
    // it returns.
    QTimer::singleShot(stallAtMs, this, [] { QThread::msleep(300); });
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty(), 10000);

    QCOMPARE(shownAt.size(), Sweep::Steps);
    QCOMPARE(m_sound.calls.size(), Sweep::Steps);
    for (int k = 0; k < Sweep::Steps; ++k) {
        QList<int> expectedYellow;
        // After step k the sweep has passed the numbers 1 to k. At k = 4, number 5 is cyan and 1
        // and 4 are yellow; at k = 43, the end step, nothing is cyan.
        for (int n = 1; n <= k; ++n)
            if (drawn.contains(n))
                expectedYellow.append(n);
        QCOMPARE(cyan[k], k < Draw::Highest ? QList<int>{k + 1} : QList<int>{});
        QCOMPARE(yellow[k], expectedYellow);
        // Each tick is asked for before its step, due as it is drawn.
        QVERIFY(m_sound.calls[k].ms < shownAt[k]);
    }
    // All but the one step the stall held back, whose tick was due before it: the ticks follow
    // the schedule's new origin, not the old one (a late step on a busy machine is allowed).
    int offTime = 0;
    // Counts the steps drawn more than 100 ms, two intervals, away from the time their sound was
    // due. Had the sound kept the old schedule, all steps after the stall would count, not one.
    for (int k = 0; k < Sweep::Steps; ++k)
        offTime += std::abs(shownAt[k] - m_sound.calls[k].dueMs) > 100;
    QVERIFY2(offTime <= 1, qPrintable(QStringLiteral("%1 ticks off their steps").arg(offTime)));
    // The floor is half an interval. A sweep that caught up after the stall would show several
    // steps almost at once and fall below it.
    for (int k = 1; k < Sweep::Steps; ++k)
        QVERIFY2(
            shownAt[k] - shownAt[k - 1] >= 25,
            qPrintable(
                QStringLiteral("step %1 after %2 ms").arg(k).arg(shownAt[k] - shownAt[k - 1])));
    // The schedule moved by the stall instead of catching up: the end comes later by it, less
    // the part of an interval it had already waited.
    QVERIFY(shownAt.last() >= Sweep::Steps * 50 + 300 - 50 - 10);
}

// Supplies main() with a QApplication and runs the private slots. The moc file is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
