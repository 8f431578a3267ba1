/*
 * Opens the About window from a real main window with Alt+V and checks its text, geometry,
 * modality, keys and lifetime. QtTest runs init and cleanup around each test and each data row, so
 * every run starts with a fresh main window and no About window. The tests find the dialog among
 * the main window's children and its controls by object name. showAbout waits for the main window
 * to be active, so a test that opens the dialog twice must hide or close it in between.
 */
#include "abouttext.h"
#include "aboutwindow.h"
#include "mainwindow.h"
#include "scriptedrandomsource.h"
#include "twips.h"
#include "windowprobe.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The About window, as the Version command shows it.
class tst_AboutWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutText_data();
    void aboutText();
    void textShowsTwelveLines();
    void layout_data();
    void layout();
    void makerBandAndPicture();
    void windowKind();
    void versionShowsItModally();
    void secondShowReusesTheWindow();
    void okKeepsTheMainWindowsState();
    void keysThatPressOk_data();
    void keysThatPressOk();
    void escapeDoesNothing();
    void closingTheFrameLoadsItAnew();
    void versionIsUnavailableDuringASweep();

private:
    // Null before the first Version command and again once the dialog is destroyed. A hidden
    // dialog is still found, so visibility needs a check of its own.
    AboutWindow *about() const { return m_window->findChild<AboutWindow *>(); }
    void showAbout();

    // Handed to each MainWindow, and declared before m_window so that it is destroyed after it.
    WindowProbe::FakeSound m_sound;
    std::unique_ptr<MainWindow> m_window;
};

void tst_AboutWindow::init()
{
    // The script gives the numbers out of order, so the ascending result 01 04 17 25 38 42
    // expected later can't simply be the order of the draw.
    m_window
        = std::make_unique<MainWindow>(std::make_unique<ScriptedRandomSource>(
                                           ScriptedRandomSource::valuesFor({38, 4, 17, 25, 1, 42})),
                                       m_sound);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_AboutWindow::cleanup()
{
    // A test may end with the dialog still open; as a child of the main window it is deleted here
    // too.
    m_window.reset();
}

void tst_AboutWindow::showAbout()
{
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    // Through the window, as the platform delivers keys, so modality and shortcuts apply.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_V, Qt::AltModifier);
    // The command makes the dialog while the key is handled, so this needs no retry. Showing and
    // activation do: the dialog activates itself from a zero timer, which needs the event loop to
    // run.
    QVERIFY(about());
    QTRY_VERIFY(about()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), about());
}

void tst_AboutWindow::aboutText_data()
{
    // Counts from 0 as the list index does, while the row names count from 1.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 name and version") << 0 << "タマカズ Ver1.0(Tamakazu)";
    QTest::newRow("2 empty") << 1 << "";
    QTest::newRow("3 thanks") << 2 << "ダウンロード有難う御座います。";
    QTest::newRow("4 purpose, full-width six")
        << 3 << "本ソフトは乱数により手軽にロト６の予想をするソフトです。";
    QTest::newRow("5 terms")
        << 4 << "使用に際しての制限等はありませんが、以下の注意事項を承認した上で御使用ください。";
    QTest::newRow("6 empty") << 5 << "";
    QTest::newRow("7 notes heading") << 6 << "<注意事項>";
    QTest::newRow("8 no promise") << 7 << "・本ソフトは当選を約束するものではありません。";
    QTest::newRow("9 disclaimer")
        << 8 << "・本ソフトの使用により御パソコンに障害が発生しても一切の責任は負いません。";
    QTest::newRow("10 empty") << 9 << "";
    QTest::newRow("11 maker's notice") << 10 << "Copyright (C) 白樫のソフト";
    QTest::newRow("12 web address") << 11 << "https://tamakazu.example.org/";
}

void tst_AboutWindow::aboutText()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    showAbout();
    const QStringList lines = WindowProbe::control<QLabel>(*about(), QStringLiteral("Label1"))
                                  ->text()
                                  .split(QLatin1Char('\n'));
    // Checked before the lookup, since at() needs an index within the list.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(line), text);
}

void tst_AboutWindow::textShowsTwelveLines()
{
    showAbout();
    auto *label = WindowProbe::control<QLabel>(*about(), QStringLiteral("Label1"));
    const QString text = label->text();
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QCOMPARE(text.count(QStringLiteral("\n\n")), 3);
    // One line break between lines, and long lines wrap inside the label.
    QCOMPARE(text.split(QLatin1Char('\n')), AboutText::lines());
    QVERIFY(label->wordWrap());
    qInfo("About text needs %d of %d pixels", label->heightForWidth(label->width()),
          label->height());
    // The height the wrapped text needs at the label's present width; if it were more than the
    // label has, the last lines would be cut off.
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
}

void tst_AboutWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("About text") << "Label1" << QRect(120, 120, 3492, 3252);
    // The band ends at 3480 + 384 = 3864 twips, above the OK button's top at 3960.
    QTest::newRow("maker band, 384 high after load") << "Label2" << QRect(1200, 3480, 2412, 384);
    QTest::newRow("picture") << "Image1" << QRect(1320, 3480, 384, 384);
    QTest::newRow("OK") << "Command1" << QRect(2040, 3960, 1572, 492);
}

void tst_AboutWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    showAbout();
    QCOMPARE(about()->size(), Twips::toSize(3744, 4572));
    auto *widget = WindowProbe::control(*about(), name);
    QCOMPARE(widget->geometry(),
             Twips::toRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // childAt gives the topmost child at a point, so this also shows that nothing covers the
    // control. The band's centre, at 1200 + 1206 = 2406 twips, is clear of the picture, which ends
    // at 1704.
    QCOMPARE(about()->childAt(widget->geometry().center()), widget);
}

void tst_AboutWindow::makerBandAndPicture()
{
    showAbout();
    auto *band = WindowProbe::control<QLabel>(*about(), QStringLiteral("Label2"));
    auto *picture = WindowProbe::control<QLabel>(*about(), QStringLiteral("Image1"));
    QCOMPARE(band->text(), QStringLiteral("白樫のソフト "));
    // In front of the band's left part, filled by its picture.
    QVERIFY(band->geometry().contains(picture->geometry()));
    QCOMPARE(about()->childAt(picture->geometry().center()), picture);
    // Compares logical pixels: at a ratio of 1.5 the 39-pixel drawing counts as 39 / 1.5 = 26.
    QCOMPARE(picture->pixmap().deviceIndependentSize().toSize(), picture->size());
}

void tst_AboutWindow::windowKind()
{
    showAbout();
    QCOMPARE(about()->windowTitle(), QStringLiteral("Version"));
    const Qt::WindowFlags flags = about()->windowFlags();
    // The mask leaves the window type alone; the hints share the same flags value.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(about()->minimumSize(), about()->maximumSize());
    // A dialog of the main window: no task bar entry of its own.
    QCOMPARE(about()->windowHandle()->transientParent(), m_window->windowHandle());
}

void tst_AboutWindow::versionShowsItModally()
{
    showAbout();
    QCOMPARE(QApplication::activeModalWidget(), about());
    QCOMPARE(QApplication::focusWidget(),
             WindowProbe::control<QPushButton>(*about(), QStringLiteral("Command1")));
    // The main window takes no input meanwhile.
    auto *start = WindowProbe::control(*m_window, QStringLiteral("Command2"));
    // A click on a window takes window coordinates, so the button's centre is mapped from its own.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      start->mapTo(m_window.get(), start->rect().center()));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_S, Qt::AltModifier);
    QVERIFY(!m_window->sweep().isRunning());
}

void tst_AboutWindow::secondShowReusesTheWindow()
{
    showAbout();
    // A QPointer turns null when its object is destroyed, which tells a hidden dialog from a
    // deleted one.
    QPointer<AboutWindow> first = about();
    const QPoint where = first->pos() + QPoint(30, 20);
    // Moved off centre, so that centring it again on the second show would be noticed.
    first->move(where);
    QTest::mouseClick(WindowProbe::control<QPushButton>(*first, QStringLiteral("Command1")),
                      Qt::LeftButton);
    QTRY_VERIFY(!first->isVisible());
    QVERIFY(first); // hidden, not destroyed
    QVERIFY(!QApplication::activeModalWidget());

    showAbout();
    QCOMPARE(about(), first.data()); // so its load did not run again
    QCOMPARE(first->pos(), where);
    QCOMPARE(WindowProbe::control<QLabel>(*first, QStringLiteral("Label1"))->text(),
             AboutText::text());
    QCOMPARE(QApplication::focusWidget(),
             WindowProbe::control<QPushButton>(*first, QStringLiteral("Command1")));
}

void tst_AboutWindow::okKeepsTheMainWindowsState()
{
    // A finished sweep puts a result in the main window before the dialog opens, so there is
    // something to lose.
    m_window->start();
    WindowProbe::sweep(*m_window);
    auto *result = WindowProbe::resultLine(*m_window);
    QCOMPARE(result->text(), QStringLiteral("01  04  17  25  38  42"));
    showAbout();
    QTest::keyClick(about(), Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(!about()->isVisible());
    QCOMPARE(result->text(), QStringLiteral("01  04  17  25  38  42"));
    QCOMPARE(m_window->sweep().ascending(), (Draw::Numbers{1, 4, 17, 25, 38, 42}));
    // The dialog's hideEvent activates its parent.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_AboutWindow::keysThatPressOk_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier);
}

void tst_AboutWindow::keysThatPressOk()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    showAbout();
    auto *ok = WindowProbe::control<QPushButton>(*about(), QStringLiteral("Command1"));
    QSignalSpy clicked(ok, &QPushButton::clicked);
    // Sent to the focused control, which is OK since showEvent gives it the focus. The spy is made
    // before this, or the click would be missed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(clicked.count(), 1);
    QTRY_VERIFY(!about()->isVisible());
}

void tst_AboutWindow::escapeDoesNothing()
{
    showAbout();
    // OK has no use for Esc and passes it up to AboutWindow::keyPressEvent, which drops it before
    // QDialog can close the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Nothing to wait for: a while for a wrong hide to happen, then it must still be there.
    QTest::qWait(50);
    QVERIFY(about()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), about());
}

void tst_AboutWindow::closingTheFrameLoadsItAnew()
{
    showAbout();
    QPointer<AboutWindow> first = about();
    QVERIFY(first->close());
    // WA_DeleteOnClose deletes through the event loop, so the pointer turns null only some time
    // after close() returns.
    QTRY_VERIFY(!first); // destroyed
    QVERIFY(m_window->isVisible()); // and the main window goes on
    showAbout();
    QVERIFY(about());
    QCOMPARE(WindowProbe::control<QLabel>(*about(), QStringLiteral("Label1"))->text(),
             AboutText::text());
}

void tst_AboutWindow::versionIsUnavailableDuringASweep()
{
    auto *version = WindowProbe::control<QAction>(*m_window, QStringLiteral("menu3"));
    m_window->start();
    QVERIFY(!version->isEnabled());
    // Not through showAbout, which would fail here because it expects the dialog to appear.
    QTest::keyClick(m_window.get(), Qt::Key_V, Qt::AltModifier);
    // The main window is new in this test, so a dialog found here could only come from this key
    // press.
    QVERIFY(!about());
    WindowProbe::sweep(*m_window);
    QVERIFY(version->isEnabled());
    showAbout();
}

// Supplies main() with the application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_AboutWindow)
#include "tst_aboutwindow.moc"
