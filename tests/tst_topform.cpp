/*
 * Drives the main window through its handlers and reads the outcome from its widgets, found by
 * object name. A scripted random source fixes the six picks, and a callback in place of the sound
 * call records what would be played. START makes the draw and enables the timer; then 43 steps
 * light the cells in turn and a 44th ends the sweep. Tests that need no real time call the step
 * handler through tick, while two let the timer run. A new window is built before each test row
 * and destroyed after it.
 */
#include "main_window/topform.h"
#include "platform/fonts.h"
#include "platform/numbertext.h"
#include "platform/timer.h"
#include "platform/twips.h"
#include "scriptedrandomsource.h"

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

namespace {
// White is a cell not reached, or passed and not drawn; cyan is the one the sweep is on; yellow is
// a drawn one it has passed.
const QColor White(255, 255, 255);
const QColor Cyan(0, 255, 255);
const QColor Yellow(255, 255, 0);
} // namespace

// The main window driven through its own handlers: layout, load, the draw and the sweep.
class tst_TopForm : public QObject
{
    Q_OBJECT

private slots:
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
    void stallDoesNotSkipSteps_data();
    void stallDoesNotSkipSteps();

private:
    // Replaces the window by one whose draw gives these numbers in this order.
    void makeWindow(std::initializer_list<int> picks);
    QLabel *cell(int i) const;
    QColor colour(int i) const;
    QList<QObject *> commands() const;
    bool allCommandsEnabled(bool enabled) const;
    void tick(int times = 1);

    std::unique_ptr<topform> m_window;
    // Belongs to the window once makeWindow has moved it in, so it is good for as long as that
    // window lives.
    ScriptedRandomSource *m_random = nullptr;
    // One entry for each sound call, name and flags, in the order of the calls.
    QList<QPair<QByteArray, unsigned>> m_sounds;
};

// Qt Test runs this before every test function and again before each of its data rows, so no row
// sees the sweep of another.
void tst_TopForm::init()
{
    // Out of order on purpose of the checks: sorted they read 1, 4, 17, 25, 38, 42, so drawing
    // order and sorted order can be told apart.
    makeWindow({38, 4, 17, 25, 1, 42});
}

void tst_TopForm::cleanup()
{
    // The window goes first, since its sound callback writes to m_sounds.
    m_window.reset();
    m_sounds.clear();
}

void tst_TopForm::makeWindow(std::initializer_list<int> picks)
{
    auto random = std::make_unique<ScriptedRandomSource>(ScriptedRandomSource::valuesFor(picks));
    // Taken before the move below, which leaves the unique_ptr empty.
    m_random = random.get();
    m_sounds.clear();
    m_window = std::make_unique<topform>(std::move(random),
                                         [this](const char *name, void *, unsigned flags) {
                                             // The name is copied, so the record does not depend
                                             // on how long the caller's pointer stays good.
                                             m_sounds.append({QByteArray(name), flags});
                                             return 1;
                                         });
}

// Counts from 0, so cell(0) shows 01 and cell(42) shows 43. Outside 0 to 42 the search finds
// nothing and returns null, which colour does not check.
QLabel *tst_TopForm::cell(int i) const
{
    return m_window->findChild<QLabel *>(QStringLiteral("number(%1)").arg(i));
}

// The text colour of the label, which is what the sweep changes.
QColor tst_TopForm::colour(int i) const
{
    return cell(i)->palette().color(QPalette::WindowText);
}

// The menu items are actions and the buttons are widgets, so QObject is the type they share. A
// name that is not found would put a null in the list.
QList<QObject *> tst_TopForm::commands() const
{
    QList<QObject *> list;
    for (const char *name : {"menu1", "menu2", "menu3", "Command1", "Command2"})
        list.append(m_window->findChild<QObject *>(QLatin1String(name)));
    return list;
}

// With false it asks that every command is disabled, not merely that some are.
bool tst_TopForm::allCommandsEnabled(bool enabled) const
{
    for (QObject *command : commands()) {
        // QAction and QWidget have no common isEnabled in C++, but both have a property of this
        // name.
        if (command->property("enabled").toBool() != enabled)
            return false;
    }
    return true;
}

// Calls the step handler directly, with no wait for the 50 ms interval. A full sweep is tick(44):
// 43 cells and the end tick.
void tst_TopForm::tick(int times)
{
    for (int i = 0; i < times; ++i)
        m_window->Timer1_Timer();
}

void tst_TopForm::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("title band") << "Label3" << QRect(120, 120, 3132, 252);
    QTest::newRow("result line") << "Label2" << QRect(120, 480, 3132, 492);
    QTest::newRow("board") << "Picture1" << QRect(120, 1080, 3132, 3972);
    QTest::newRow("SOUND") << "Check1" << QRect(2400, 5160, 852, 252);
    QTest::newRow("CLOSE") << "Command1" << QRect(120, 5520, 1572, 492);
    // START begins at 1680 while CLOSE ends at 120 + 1572 = 1692, so the two buttons overlap by 12
    // twips.
    QTest::newRow("START") << "Command2" << QRect(1680, 5520, 1572, 492);
    QTest::newRow("01 top left") << "number(0)" << QRect(120, 120, 372, 372);
    QTest::newRow("10 bottom of first column") << "number(9)" << QRect(120, 3360, 372, 372);
    QTest::newRow("11 top of second column") << "number(10)" << QRect(720, 120, 372, 372);
    // Ten cells to a column, 600 twips between columns and 360 between rows: index 42 is column 4,
    // row 2, at 120 + 4 * 600 = 2520 and 120 + 2 * 360 = 840. At 372 high, a cell overlaps the one
    // below it by 12.
    QTest::newRow("43 third of fifth column") << "number(42)" << QRect(2520, 840, 372, 372);
}

void tst_TopForm::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    auto *widget = m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QRect expected = Twips::toRect(twips.x(), twips.y(), twips.width(), twips.height());
    // Board cells count from the panel's inside, within its border.
    if (name.startsWith(QLatin1String("number"))) {
        const int border = m_window->findChild<QFrame *>(QStringLiteral("Picture1"))->frameWidth();
        QCOMPARE(border, 2);
        // Qt counts a child's position from the panel's outer corner, so the frame is added on
        // both axes.
        expected.translate(border, border);
    }
    QCOMPARE(widget->geometry(), expected);
    // The window is not shown in this test, so isVisible would be false for each control; isHidden
    // tells whether the control itself was hidden.
    QVERIFY(!widget->isHidden());
}

void tst_TopForm::clientAreaIsFixed()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->centralWidget()->size(), Twips::toSize(3384, 6132));
    // The client area starts below the menu bar, so the bar adds to the window's height and takes
    // nothing from the 6132 twips.
    QCOMPARE(m_window->centralWidget()->y(), m_window->menuBar()->height());
    // Equal limits leave the user no size to drag to.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Every visible control lies inside the client area; the working storage has no widget.
    const QRect client = m_window->centralWidget()->rect();
    // Direct children alone, because the cells' positions count from the board and not from the
    // client area.
    for (QWidget *child :
         m_window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(client.contains(child->geometry()), qPrintable(child->objectName()));
    // As many as layout_data lists outside the board; a control added to the client area changes
    // this count.
    QCOMPARE(m_window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(),
             6);
}

void tst_TopForm::captions()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("タマカズ Ver1.0"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
             QStringLiteral("タマカズ Ver1.0"));
    QStringList menu;
    for (QAction *action : m_window->menuBar()->actions()) {
        menu.append(action->text());
        // The entries of the bar act on the click itself and open no submenu. Their access key is
        // the letter after the & in the caption, so no separate shortcut is set.
        QVERIFY(!action->menu());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(menu, (QStringList{"CLOSE(&C)", "START(&S)", "Version(&V)"}));
    QCOMPARE(m_window->findChild<QPushButton *>(QStringLiteral("Command1"))->text(), "CLOSE(&C)");
    QCOMPARE(m_window->findChild<QPushButton *>(QStringLiteral("Command2"))->text(), "START(&S)");
    auto *sound = m_window->findChild<QCheckBox *>(QStringLiteral("Check1"));
    QCOMPARE(sound->text(), QStringLiteral("SOUND"));
    QVERIFY(sound->isChecked());
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(cell(i)->text(), NumberText::twoDigits(i + 1));
}

// Qt puts a later sibling on top of an earlier one by default, so this order holds only if the
// window stacks its controls itself.
void tst_TopForm::overlapsKeepTheLowerInFront()
{
    auto *board = m_window->findChild<QWidget *>(QStringLiteral("Picture1"));
    // Each has its neighbour below it in the same column. Index 9 would not do: 10 is at the top
    // of the next column and does not touch it.
    for (int i : {0, 8, 30}) {
        const QRect upper = cell(i)->geometry();
        QVERIFY(upper.intersects(cell(i + 1)->geometry()));
        // bottom() is the last row of pixels inside the upper cell, where the next one lies too;
        // the hit shows which is in front.
        QCOMPARE(board->childAt(upper.center().x(), upper.bottom()), cell(i));
    }
    auto *close = m_window->findChild<QWidget *>(QStringLiteral("Command1"));
    auto *start = m_window->findChild<QWidget *>(QStringLiteral("Command2"));
    const QRect overlap = close->geometry() & start->geometry();
    QVERIFY(!overlap.isEmpty());
    QCOMPARE(m_window->centralWidget()->childAt(overlap.center()), close);
}

void tst_TopForm::loadLeavesTheWindowAtRest()
{
    // Loading seeds the generator once and takes no number from it: the draw waits for START.
    QCOMPARE(m_random->reseeds, 1);
    QCOMPARE(m_random->draws, 0);
    auto *timer = m_window->findChild<Timer *>(QStringLiteral("Timer1"));
    QCOMPARE(timer->interval(), 50);
    QVERIFY(!timer->isEnabled());
    QCOMPARE(m_window->sweepCounter(), QStringLiteral("0"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QString());
    QVERIFY(allCommandsEnabled(true));
    for (int i = 0; i < Draw::Highest; ++i) {
        QCOMPARE(colour(i), White);
        const QFont font = cell(i)->font();
        // Compared with what Fonts::design gives for this name and size, so the test holds
        // whatever list of families that is.
        QCOMPARE(font.families(), Fonts::design(QStringLiteral("Times New Roman"), 18).families());
        QCOMPARE(font.pointSizeF(), 18.0);
        QVERIFY(font.bold());
    }
    // Showing the window starts nothing.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!timer->isEnabled());
    QVERIFY(m_sounds.isEmpty());
}

void tst_TopForm::focusAndTabOrder()
{
    m_window->show();
    // Until the window is active the application may have no focus widget, and the next line would
    // use a null pointer.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The fourth Tab wraps round to the board. The result line is not among the stops, as it takes
    // focus by a click alone.
    QCOMPARE(visited, (QStringList{"Picture1", "Command2", "Command1", "Check1", "Picture1"}));
}

void tst_TopForm::startDrawsAndDisables()
{
    m_window->Command2_Click();
    QCOMPARE(m_random->draws, 6);
    QStringList picks;
    for (int k = 0; k < 6; ++k)
        picks.append(m_window->pickSlot(k));
    // pickSlot keeps the order of drawing and pickList is ascending. Both hold two-digit text, for
    // which text order and number order agree; without the zero, 4 would sort after 38.
    QCOMPARE(picks, (QStringList{"38", "04", "17", "25", "01", "42"}));
    QCOMPARE(m_window->pickList().items(), (QStringList{"01", "04", "17", "25", "38", "42"}));
    QVERIFY(allCommandsEnabled(false));
    QVERIFY(m_window->findChild<Timer *>(QStringLiteral("Timer1"))->isEnabled());
    // Nothing of the draw shows before the sweep reaches it.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QString());
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(colour(i), White);
}

void tst_TopForm::startClearsThePreviousSweep()
{
    m_window->Command2_Click();
    tick(44);
    auto *result = m_window->findChild<QLabel *>(QStringLiteral("Label2"));
    QVERIFY(!result->text().isEmpty());
    // Number 1 is among the picks, so its cell is left yellow for the second START to clear.
    QCOMPARE(colour(0), Yellow);
    m_window->Command2_Click();
    QCOMPARE(result->text(), QString());
    for (int i = 0; i < Draw::Highest; ++i)
        QCOMPARE(colour(i), White);
    // Six and not twelve: the second START empties the list before it fills it.
    QCOMPARE(m_window->pickList().count(), 6);
}

// Before a step the counter is the index of the cell that step lights. At c = 4 cell 4 turns cyan,
// cells 0 and 3, the drawn 1 and 4, are yellow and the others white.
void tst_TopForm::sweepTickByTick()
{
    const QSet<int> drawn{38, 4, 17, 25, 1, 42};
    m_window->Command2_Click();
    for (int c = 0; c <= 42; ++c) {
        // At rest the counter is the plain text "0"; from 1 on it has the form signedForm gives.
        QCOMPARE(m_window->sweepCounter(),
                 c == 0 ? QStringLiteral("0") : NumberText::signedForm(c));
        tick();
        QCOMPARE(m_window->sweepCounter(), NumberText::signedForm(c + 1));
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
    QCOMPARE(yellow, 6);
    // 6 + 37 = 43, so no cell is left cyan.
    QCOMPARE(white, 37);
    QCOMPARE(m_window->sweepCounter(), QStringLiteral("0"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
             QStringLiteral("01  04  17  25  38  42"));
    QVERIFY(!m_window->findChild<Timer *>(QStringLiteral("Timer1"))->isEnabled());
    QVERIFY(allCommandsEnabled(true));
    // 43 cells and the end tick, which sounds as well.
    QCOMPARE(m_sounds.size(), 44);
}

void tst_TopForm::sweepEdges_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("cyanAfterTick");
    QTest::newRow("1, the first cell") << 1 << 0;
    QTest::newRow("43, the last cell") << 43 << 42;
}

// The cell is white before its own step, cyan on it and yellow on the one after. For 43 that is
// after 42, 43 and 44 ticks, so the last change comes with the end tick.
void tst_TopForm::sweepEdges()
{
    QFETCH(int, number);
    QFETCH(int, cyanAfterTick);
    // Takes the place of the window init made; both edges are in the one draw, so it serves both
    // rows.
    makeWindow({1, 43, 20, 21, 22, 23});
    const int i = number - 1;
    m_window->Command2_Click();
    // For number 1 this is tick(0), which does nothing: the cell is checked as START left it.
    tick(cyanAfterTick);
    QCOMPARE(colour(i), White);
    tick();
    QCOMPARE(colour(i), Cyan);
    tick();
    QCOMPARE(colour(i), Yellow);
    // For number 1 the sweep is still under way here and the result line not yet written.
    if (number == 43) {
        QCOMPARE(m_window->sweepCounter(), QStringLiteral("0"));
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("01  20  21  22  23  43"));
    }
}

// The box is read at each step, not once at START: 10 with sound, 10 without and 24 with it again
// give 34 calls in 44 ticks.
void tst_TopForm::soundFollowsTheCheckBoxEveryTick()
{
    auto *sound = m_window->findChild<QCheckBox *>(QStringLiteral("Check1"));
    m_window->Command2_Click();
    tick(10);
    QCOMPARE(m_sounds.size(), 10);
    sound->setChecked(false);
    tick(10);
    QCOMPARE(m_sounds.size(), 10);
    sound->setChecked(true);
    tick(24); // to the end tick, which plays too
    QCOMPARE(m_sounds.size(), 34);
    QVERIFY(allCommandsEnabled(true));
    for (const auto &[name, flags] : std::as_const(m_sounds)) {
        QCOMPARE(name, QByteArray("tamakazu.wav"));
        QCOMPARE(flags, 0x20001u);
    }
}

void tst_TopForm::startFromEachCommand_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("START button clicked") << "button";
    QTest::newRow("START menu item") << "menu";
    QTest::newRow("Alt+S") << "key";
    QTest::newRow("Space on the focused button") << "space";
}

void tst_TopForm::startFromEachCommand()
{
    QFETCH(QString, how);
    m_window->show();
    // Keys and access keys reach the controls only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *start = m_window->findChild<QPushButton *>(QStringLiteral("Command2"));
    if (how == QLatin1String("button")) {
        QTest::mouseClick(start, Qt::LeftButton);
    } else if (how == QLatin1String("menu")) {
        // menu1 is START, although it stands second in the bar: the object names do not follow the
        // order of the captions.
        m_window->findChild<QAction *>(QStringLiteral("menu1"))->trigger();
    } else if (how == QLatin1String("key")) {
        // Sent to the window and not to the button, so the access key has to find the command.
        QTest::keyClick(m_window.get(), Qt::Key_S, Qt::AltModifier);
    } else {
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Space);
    }
    // Six draws mean that START ran once, though the menu item and the button share the letter S.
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
    explicit EnabledLog(const QList<QObject *> &commands)
    {
        for (QObject *command : commands) {
            if (auto *action = qobject_cast<QAction *>(command)) {
                // With the log as context the connection ends when the log is destroyed; the
                // window lives on until cleanup.
                connect(action, &QAction::enabledChanged, this, [this, action](bool on) {
                    entries.append(action->objectName() + (on ? "+" : "-"));
                });
            } else {
                // A widget has no signal for this change, so the buttons are watched through their
                // events.
                command->installEventFilter(this);
            }
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event comes after the change, so isEnabled gives the new state. The cast holds
        // because the filter is installed on the two buttons and on no action.
        if (event->type() == QEvent::EnabledChange)
            entries.append(watched->objectName()
                           + (static_cast<QWidget *>(watched)->isEnabled() ? "+" : "-"));
        // False passes the event on; true would keep it from the button.
        return false;
    }
    // The object name with + for enabled or - for disabled.
    QStringList entries;
};

void tst_TopForm::commandsChangeInOrder()
{
    EnabledLog log(commands());
    m_window->Command2_Click();
    // This is the order in which the window acts, not that of commands(): at the end Command2
    // comes back before Command1.
    QCOMPARE(log.entries, (QStringList{"menu1-", "menu2-", "menu3-", "Command1-", "Command2-"}));
    log.entries.clear();
    // All 43 cell steps leave the commands alone; the end tick brings them back.
    tick(43);
    QVERIFY(log.entries.isEmpty());
    tick();
    QCOMPARE(log.entries, (QStringList{"menu1+", "menu2+", "menu3+", "Command2+", "Command1+"}));
}

void tst_TopForm::realTimerRunsTheSweep()
{
    auto *result = m_window->findChild<QLabel *>(QStringLiteral("Label2"));
    m_window->Command2_Click();
    // The wait runs the event loop, which the timer needs. A sweep takes about 44 * 50 = 2200 ms,
    // well inside the limit.
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("01  04  17  25  38  42"), 10000);
    QCOMPARE(m_sounds.size(), 44);
    QVERIFY(allCommandsEnabled(true));
}

void tst_TopForm::focusReturnsWhenTheSweepEnds_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("tabsDuringSweep");
    QTest::addColumn<QString>("focusAfter");
    // Counted from the building of the window: 12 is a START before the sweep and one after it, 6
    // is the first alone.
    QTest::addColumn<int>("drawsAfterSameKey");
    QTest::newRow("Space on START") << "Command2" << int(Qt::Key_Space) << 0 << "Command2" << 12;
    QTest::newRow("Enter on START") << "Command2" << int(Qt::Key_Return) << 0 << "Command2" << 12;
    // Disabling the focused START makes Qt pass the focus on, past the disabled CLOSE to SOUND.
    // One Tab from there wraps to the board, and the end of the sweep must not pull the focus
    // back.
    QTest::newRow("moved during the sweep: stays")
        << "Command2" << int(Qt::Key_Space) << 1 << "Picture1" << 6;
    // Space on the board starts nothing, so the ticks run without a draw and the count stays 0.
    QTest::newRow("board focused: no change")
        << "Picture1" << int(Qt::Key_Space) << 0 << "Picture1" << 0;
}

void tst_TopForm::focusReturnsWhenTheSweepEnds()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, tabsDuringSweep);
    QFETCH(QString, focusAfter);
    QFETCH(int, drawsAfterSameKey);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->findChild<QWidget *>(from)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Keys during the sweep do what they always do: Tab moves on, commands are unavailable.
    for (int i = 0; i < tabsDuringSweep; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    tick(44);
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    // Goes to whatever holds the focus now, so the count tells whether START really got it back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(m_random->draws, drawsAfterSameKey);
}

void tst_TopForm::resultLineSelectsAndCopies()
{
    auto *result = m_window->findChild<QLabel *>(QStringLiteral("Label2"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->Command2_Click();
    tick(44);
    const QString text = QStringLiteral("01  04  17  25  38  42");
    QCOMPARE(result->text(), text);

    // A double-click on the first number selects it, and it alone.
    const QFontMetrics metrics(result->font());
    // The line is centred, so it begins half its width left of the middle.
    const int left = result->contentsRect().center().x() - metrics.horizontalAdvance(text) / 2;
    // One digit in and half a line down: between the 0 and the 1 of "01", away from the gap after
    // it.
    const QPoint first(left + metrics.horizontalAdvance(QStringLiteral("0")),
                       result->contentsRect().top() + metrics.height() / 2);
    QTest::mouseDClick(result, Qt::LeftButton, {}, first);
    QCOMPARE(result->selectedText(), QStringLiteral("01"));
    // The click gave it the focus, so Ctrl+C copies it.
    QGuiApplication::clipboard()->clear();
    QCOMPARE(QApplication::focusWidget(), result);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01"));
    // Emptied so that the text found next can only come from the Copy action.
    QGuiApplication::clipboard()->clear();

    // The context menu's Copy puts the selection on the clipboard; with nothing selected, the
    // whole line.
    QCOMPARE(result->contextMenuPolicy(), Qt::ActionsContextMenu);
    // With this policy the menu is made of the label's own actions, so they can be triggered
    // without opening it.
    auto *copy = result->findChild<QAction *>(QStringLiteral("copyResult"));
    QVERIFY(result->actions().contains(copy));
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01"));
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

void tst_TopForm::stallDoesNotSkipSteps_data()
{
    QTest::addColumn<int>("stallAtMs");
    QTest::newRow("before the first step") << 20;
    // Just after the step due at 1000 ms, so most of an interval is still to be waited when the
    // stall begins.
    QTest::newRow("mid-sweep") << 1010;
    QTest::newRow("two steps before the end") << 2060;
}

// Blocks the event loop for 300 ms and checks that the steps shift and do not bunch up. A stall at
// 1010 lasts to 1310; step 21, due at 1050, comes then, and 23 more intervals put the end near
// 2460 ms. The bound below is 2440; with the lost time caught up, it would be about 2200.
void tst_TopForm::stallDoesNotSkipSteps()
{
    QFETCH(int, stallAtMs);
    const QSet<int> drawn{38, 4, 17, 25, 1, 42};
    QElapsedTimer clock;
    QList<double> soundAt, shownAt;
    QList<QList<int>> cyan, yellow;
    // A window of its own, since here the sound callback must note the time of each call.
    m_window
        = std::make_unique<topform>(std::make_unique<ScriptedRandomSource>(
                                        ScriptedRandomSource::valuesFor({38, 4, 17, 25, 1, 42})),
                                    [&](const char *, void *, unsigned) {
                                        soundAt.append(clock.nsecsElapsed() / 1e6);
                                        return 1;
                                    });
    // Connected after the window's own handler, so it sees each step as drawn.
    connect(m_window->findChild<Timer *>(QStringLiteral("Timer1")), &Timer::tick, this, [&] {
        shownAt.append(clock.nsecsElapsed() / 1e6);
        // One list for each step, holding the numbers shown in that colour and not the cell
        // indexes.
        cyan.append(QList<int>());
        yellow.append(QList<int>());
        for (int i = 0; i < Draw::Highest; ++i) {
            if (colour(i) == Cyan)
                cyan.last().append(i + 1);
            if (colour(i) == Yellow)
                yellow.last().append(i + 1);
        }
    });
    auto *result = m_window->findChild<QLabel *>(QStringLiteral("Label2"));
    // Started just before START, so the times count from there.
    clock.start();
    m_window->Command2_Click();
    // The sleep runs inside the event loop of the window's thread, so no timer can fire until it
    // is over.
    QTimer::singleShot(stallAtMs, this, [] { QThread::msleep(300); });
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty(), 10000);

    QCOMPARE(shownAt.size(), 44);
    QCOMPARE(soundAt.size(), 44);
    // Step k lights number k + 1 and has passed the numbers up to k: at k = 4, 5 is cyan and 1 and
    // 4 are yellow. At k = 43, the end tick, nothing is cyan and all six are yellow.
    for (int k = 0; k < 44; ++k) {
        QList<int> expectedYellow;
        for (int n = 1; n <= k; ++n)
            if (drawn.contains(n))
                expectedYellow.append(n);
        QCOMPARE(cyan[k], k < 43 ? QList<int>{k + 1} : QList<int>{});
        QCOMPARE(yellow[k], expectedYellow);
        // The sound is asked for as the step is drawn, not caught up later.
        QVERIFY(shownAt[k] - soundAt[k] < 5);
        // Half an interval is the least gap allowed: steps fired in a burst after the stall would
        // be almost together. There is no upper limit, as one gap holds the stall.
        if (k > 0)
            QVERIFY2(
                shownAt[k] - shownAt[k - 1] >= 25,
                qPrintable(
                    QStringLiteral("step %1 after %2 ms").arg(k).arg(shownAt[k] - shownAt[k - 1])));
    }
    // The schedule moved by the stall instead of catching up: the end comes later by it, less
    // the part of an interval it had already waited.
    QVERIFY(shownAt.last() >= 44 * 50 + 300 - 50 - 10);
}

// The tests build real widgets, so they need the full application object this macro creates.
QTEST_MAIN(tst_TopForm)
#include "tst_topform.moc"
