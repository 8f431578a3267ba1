#ifndef RUNNINGPROGRAM_H
#define RUNNINGPROGRAM_H

#include "mainwindow.h"
#include "windowprobe.h"

#include <QImage>
#include <QProcess>

#include <memory>

// The built program running in the test session's X display, driven as a person would: the
// mouse and keyboard through xdotool, the frame's close box through the window manager's
// close request. A copy of the main window, never shown, tells where its controls are.
class RunningProgram
{
public:
    RunningProgram();
    ~RunningProgram();

    // False when the test is not inside tests/session.sh, or a Windows program is to run
    // without its Wine launcher (TAMAKAZU_WINE).
    static bool available();
    // Whether TAMAKAZU_PROGRAM is the Windows build, which runs under Wine.
    static bool underWine();

    // Scale is the Qt scale factor the program runs at; positions follow it. A Windows program
    // (.exe) is started under Wine, through the launcher TAMAKAZU_WINE names.
    bool start(qreal scale = 1.0);
    QString windowId(const QString &title) const;
    QRect windowGeometry(const QString &id) const;
    // Where the window's top-left corner is on the screen, asked of the X server (xdotool's
    // position is off by the frame under a reparenting window manager).
    QPoint windowOrigin(const QString &id) const;
    QRect onScreen(const QString &control) const;
    // Where a menu bar command is on the screen.
    QPoint menuItem(const QString &action) const;
    void click(const QString &control);
    void clickAt(const QPoint &point, int clicks = 1);
    // The pointer onto a point, without a click: a click there afterwards is only the click.
    void moveTo(const QPoint &point);
    void key(const QString &keys);
    void closeFrame();
    bool hasVisibleWindow(const QString &title) const;
    // The board's cells in a screenshot: the numbers shown yellow (the draw), and how many of
    // the others are cyan (the sweep's highlight) and white.
    struct Board
    {
        QList<int> yellow;
        int cyan = 0;
        int white = 0;
    };
    Board board(const QImage &screenshot) const;
    // Whether the result line holds text (orange).
    bool showsResult(const QImage &screenshot) const;
    QString focusedWindowTitle() const;
    // The exit code, or -1 when it is still running after the given time or crashed.
    int waitForExit(int milliseconds);

    // For the next start: another working folder (where the tick sound is looked up) and
    // further environment variables.
    void setWorkingDirectory(const QString &folder) { m_workingDirectory = folder; }
    void setEnvironment(const QString &name, const QString &value) { m_extra.insert(name, value); }
    // A shim library preloaded into the program (LD_PRELOAD); the sanitizer build's runtime
    // would otherwise insist on coming first.
    void preload(const QString &library)
    {
        setEnvironment(QStringLiteral("LD_PRELOAD"), library);
        setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS")
                           + QStringLiteral(":verify_asan_link_order=0"));
    }
    // Another copy of the program, started in its own folder; a command that runs it (prlimit).
    void setProgram(const QString &program) { m_program = program; }
    void setLauncher(const QStringList &launcher) { m_launcher = launcher; }
    // Keeps what the program writes on stderr for errorOutput() instead of passing it on.
    void captureErrors() { m_captureErrors = true; }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    MainWindow &reference() { return *m_reference; }
    QPoint origin() const { return m_origin; }
    qint64 processId() const { return m_process.processId(); }

    static QImage screenshot();
    // Where the mouse pointer is on the screen.
    static QPoint pointer();
    static QString xdotool(const QStringList &args);

private:
    // The ids of the program's visible windows with this title, one a line.
    QString windowsTitled(const QString &title) const;

    QProcess m_process;
    QString m_window;
    QPoint m_origin;
    // How much lower the client area is than in the reference: a Windows menu bar's height
    // follows Windows' fonts and style.
    int m_clientShift = 0;
    qreal m_scale = 1.0;
    WindowProbe::FakeSound m_silence;
    std::unique_ptr<MainWindow> m_reference;
    QString m_workingDirectory;
    QProcessEnvironment m_extra;
    QString m_program;
    QStringList m_launcher;
    bool m_captureErrors = false;
};

#endif
