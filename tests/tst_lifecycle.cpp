#include "endings.h"
#include "runningprogram.h"

#include <QElapsedTimer>
#include <QTest>

// How the built program ends, opens and closes its About window, in a real X window.
class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsAtOnce_data();
    void endsAtOnce();
    void accessKeysInTheRealWindow();
    void frameCloseAfterVersionAndOk();

private:
    void expectExitWithinASecond();

    std::unique_ptr<RunningProgram> m_program;
};

void tst_Lifecycle::init()
{
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
}

void tst_Lifecycle::cleanup()
{
    m_program.reset();
}

void tst_Lifecycle::expectExitWithinASecond()
{
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_program->waitForExit(1000), 0);
    qInfo("ended after %lld ms", clock.elapsed());
}

void tst_Lifecycle::endsAtOnce_data()
{
    Endings::addRows();
}

void tst_Lifecycle::endsAtOnce()
{
    QFETCH(Endings::Ending, ending);
    ending(*m_program);
    expectExitWithinASecond();
}

void tst_Lifecycle::accessKeysInTheRealWindow()
{
    // Alt+S starts one sweep (it is not taken by the START button as well), and Alt+C waits
    // for it: CLOSE is unavailable while the sweep runs.
    const QRect result = m_program->onScreen(QStringLiteral("Label2"));
    const QRect board = m_program->onScreen(QStringLiteral("Picture1"));
    const QImage before = RunningProgram::screenshot().copy(result);
    const QImage boardBefore = RunningProgram::screenshot().copy(board);
    m_program->key(QStringLiteral("alt+s"));
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(board) != boardBefore, 5000);
    m_program->key(QStringLiteral("alt+c"));
    QCOMPARE(m_program->waitForExit(300), -1);
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(result) != before, 5000);

    m_program->key(QStringLiteral("alt+v"));
    // Keys typed before the window has the keyboard would go to the main window.
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("Version"), 5000);
    m_program->key(QStringLiteral("alt+o"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_program->hasVisibleWindow(QStringLiteral("Version")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("タマカズ Ver1.0"),
                              5000);
    m_program->key(QStringLiteral("alt+c"));
    expectExitWithinASecond();
}

void tst_Lifecycle::frameCloseAfterVersionAndOk()
{
    m_program->clickAt(m_program->menuItem(QStringLiteral("menu3")));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("Version"), 5000);
    m_program->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_program->hasVisibleWindow(QStringLiteral("Version")), 5000);
    // The hidden About window must not keep the program alive.
    m_program->closeFrame();
    expectExitWithinASecond();
}

QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
