/*
 * Drives the real program from outside, as a user would, and reads the results off the screen.
 * start() launches it, finds its X window and notes where that lies. Positions of controls come
 * from a second main window, the reference, which lives in the test's process and is never on
 * screen: onScreen() maps its layout through the scale and origin that start() stored, so clicks
 * and pixel checks make sense only after start() has succeeded. Input goes through xdotool, while
 * window positions, the pointer and the close message also use Qt's own X connection.
 */
#include "runningprogram.h"

#include "scriptedrandomsource.h"
#include "windowprobe.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

RunningProgram::RunningProgram()
{
    m_reference = std::make_unique<MainWindow>(
        std::make_unique<ScriptedRandomSource>(QList<float>{0}), m_silence);
    m_reference->setWindowTitle(QStringLiteral("reference"));
    // Set before show(), so that the window is laid out as a shown one but never mapped on the
    // screen, where it would cover the program's.
    m_reference->setAttribute(Qt::WA_DontShowOnScreen);
    m_reference->show();
}

RunningProgram::~RunningProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RunningProgram::available()
{
    return !qEnvironmentVariableIsEmpty("TAMAKAZU_PROGRAM")
        && !qEnvironmentVariableIsEmpty("TAMAKAZU_MONITOR")
        && QGuiApplication::platformName() == QLatin1String("xcb")
        && (!underWine() || !qEnvironmentVariableIsEmpty("TAMAKAZU_WINE"));
}

bool RunningProgram::underWine()
{
    return qEnvironmentVariable("TAMAKAZU_PROGRAM").endsWith(QLatin1String(".exe"));
}

// Runs one xdotool command and returns its trimmed output. The exit code is not looked at: a
// failure shows as empty output, as does a command that takes longer than 15 s.
QString RunningProgram::xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(15000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool RunningProgram::start(qreal scale)
{
    const QString program
        = m_program.isEmpty() ? qEnvironmentVariable("TAMAKAZU_PROGRAM") : m_program;
    m_scale = scale;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    // Inserted last, so the extra variables win over the system's and over the scale factor.
    environment.insert(m_extra);
    m_process.setProcessEnvironment(environment);
    // Started in its own folder, where the build put the tick sound, unless told otherwise.
    m_process.setWorkingDirectory(m_workingDirectory.isEmpty() ? QFileInfo(program).absolutePath()
                                                               : m_workingDirectory);
    // When errors are captured, only standard output is passed on, and standard error stays
    // readable from the process.
    m_process.setProcessChannelMode(m_captureErrors ? QProcess::ForwardedOutputChannel
                                                    : QProcess::ForwardedChannels);
    // An explicit launcher comes before Wine. Its first entry is the command to run, and the rest
    // are arguments put before the program's path.
    QStringList launcher = m_launcher;
    if (launcher.isEmpty() && program.endsWith(QLatin1String(".exe")))
        launcher = QStringList{qEnvironmentVariable("TAMAKAZU_WINE")};
    if (launcher.isEmpty())
        m_process.start(program, {});
    else
        m_process.start(launcher.first(), launcher.mid(1) << program);
    if (!m_process.waitForStarted())
        return false;
    // xdotool ends with an X error when a window it looks at goes away meanwhile, as Wine's
    // short-lived start-up windows do: asked again until the window is there or the time is up.
    const QDeadlineTimer deadline(30000);
    // The deadline is looked at only between searches: one begun at 29 s may still use its own 15
    // s, so the loop can last about 44 s. Splitting an empty answer gives one empty string, so
    // first() has an element and the loop goes on.
    for (;;) {
        m_window = xdotool({"search", "--sync", "--onlyvisible", "--pid",
                            QString::number(m_process.processId())})
                       .split(QLatin1Char('\n'))
                       .first();
        if (!m_window.isEmpty() || m_process.state() != QProcess::Running || deadline.hasExpired())
            break;
        QTest::qWait(100);
    }
    if (m_window.isEmpty())
        return false;
    const QRect geometry = windowGeometry(m_window);
    m_origin = launcher.isEmpty() ? geometry.topLeft() : windowOrigin(m_window);
    // Under a launcher the window may be taller than the reference. The difference, say 420 - 400
    // = 20, is how far onScreen() moves the controls of the central widget down.
    m_clientShift = launcher.isEmpty() ? 0 : geometry.height() - m_reference->height();
    // Without a window manager nothing gives the new window the keyboard.
    xdotool({"windowfocus", "--sync", m_window});
    return true;
}

QString RunningProgram::windowsTitled(const QString &title) const
{
    // --all asks for both the process and the name to match. The name is a regular expression,
    // anchored here so that a longer title containing this one does not count.
    return xdotool({"search", "--all", "--onlyvisible", "--pid",
                    QString::number(m_process.processId()), "--name",
                    QLatin1Char('^') + title + QLatin1Char('$')});
}

QString RunningProgram::windowId(const QString &title) const
{
    return windowsTitled(title).split(QLatin1Char('\n')).first();
}

QRect RunningProgram::windowGeometry(const QString &id) const
{
    const QString shell = xdotool({"getwindowgeometry", "--shell", id});
    // A key missing from the output gives 0, as the empty capture does not convert to a number.
    auto value = [&shell](const char *key) {
        const QRegularExpression re(QStringLiteral("%1=(\\d+)").arg(QLatin1String(key)));
        return re.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QPoint RunningProgram::windowOrigin(const QString &id) const
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window's own corner (0, 0), expressed in the root window's coordinates; without a reply
    // the origin is (0, 0).
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id.toUInt(), root, 0, 0), nullptr);
    const QPoint origin = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    free(reply);
    return origin;
}

QRect RunningProgram::onScreen(const QString &control) const
{
    auto *widget = WindowProbe::control(*m_reference, control);
    Q_ASSERT(widget);
    QRect logical(widget->mapTo(m_reference.get(), QPoint(0, 0)), widget->size());
    if (m_reference->centralWidget()->isAncestorOf(widget))
        logical.translate(0, m_clientShift);
    // The edges are scaled, not the size, so that neighbours still meet. QRect's right() is the
    // last pixel inside, hence the + 1 and - 1: at scale 1.5 a control from 10 to 34 becomes 15 to
    // 52, and the one starting at 35 starts at 53.
    const QRect scaled(QPoint(qRound(logical.left() * m_scale), qRound(logical.top() * m_scale)),
                       QPoint(qRound((logical.right() + 1) * m_scale) - 1,
                              qRound((logical.bottom() + 1) * m_scale) - 1));
    return scaled.translated(m_origin);
}

QPoint RunningProgram::menuItem(const QString &action) const
{
    QMenuBar *bar = m_reference->menuBar();
    return m_origin
        + bar->mapTo(
            m_reference.get(),
            bar->actionGeometry(WindowProbe::control<QAction>(*m_reference, action)).center());
}

void RunningProgram::click(const QString &control)
{
    clickAt(onScreen(control).center());
}

void RunningProgram::moveTo(const QPoint &point)
{
    // xdotool's --sync waits for a motion, which never comes where the pointer already is.
    if (pointer() != point)
        xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())});
}

void RunningProgram::clickAt(const QPoint &point, int clicks)
{
    moveTo(point);
    xdotool({"click", "--repeat", QString::number(clicks), "1"});
}

QPoint RunningProgram::pointer()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t *reply
        = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    // Without a reply the answer is a point off the screen, so that moveTo() does not take the
    // pointer to be at its target already.
    const QPoint at = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    free(reply);
    return at;
}

void RunningProgram::key(const QString &keys)
{
    xdotool({"key", keys});
}

void RunningProgram::closeFrame()
{
    // What a window manager sends when the close box is pressed.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    // The 0 lets the server create the atom if no one has yet; a failed request gives
    // XCB_ATOM_NONE.
    auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_window.toUInt();
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server hands the event to the client that created the window,
    // which is the program. The flush is needed because xcb holds requests back in its buffer.
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

bool RunningProgram::hasVisibleWindow(const QString &title) const
{
    return !windowsTitled(title).isEmpty();
}

// Sorts each cell by the colour of its pixels, more than 20 of them being needed. Yellow cells are
// listed by number, from 1, while cyan and white ones are only counted. Yellow must also outnumber
// white: 30 yellow and 50 white pixels make a white cell. A cell with too few of each is left out,
// so the totals may fall short of Draw::Highest.
RunningProgram::Board RunningProgram::board(const QImage &screenshot) const
{
    Board board;
    for (int i = 0; i < Draw::Highest; ++i) {
        const QRect cell = onScreen(QStringLiteral("number(%1)").arg(i));
        int yellow = 0, cyan = 0, white = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = screenshot.pixelColor(x, y);
                const bool r = c.red() > 200, g = c.green() > 200, b = c.blue() > 200;
                yellow += r && g && c.blue() < 80;
                cyan += c.red() < 80 && g && b;
                white += r && g && b;
            }
        if (yellow > 20 && yellow > white)
            board.yellow.append(i + 1);
        else if (cyan > 20)
            ++board.cyan;
        else if (white > 20)
            ++board.white;
    }
    return board;
}

// One orange pixel within the line is enough. The bounds on green keep other colours out: (255,
// 128, 0) counts, but yellow with green at 255 does not.
bool RunningProgram::showsResult(const QImage &screenshot) const
{
    const QRect line = onScreen(QStringLiteral("Label2"));
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const QColor c = screenshot.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 90 && c.green() < 170 && c.blue() < 60)
                return true;
        }
    return false;
}

// The first command leaves the focused window on xdotool's stack, and the second takes it from
// there.
QString RunningProgram::focusedWindowTitle() const
{
    return xdotool({"getwindowfocus", "getwindowname"});
}

// The exit code, or -1 both when the time runs out and when the process crashed.
int RunningProgram::waitForExit(int milliseconds)
{
    if (!m_process.waitForFinished(milliseconds) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

// Window 0 stands for the whole screen, so the pixels can be looked up with the rectangles of
// onScreen().
QImage RunningProgram::screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}
