#include "runningprogram.h"
#include "tickrecorder.h"
#include "windowprobe.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <numbers>

using Ending = std::function<void(RunningProgram &)>;
Q_DECLARE_METATYPE(Ending)

namespace {

// The sound scheme's default sound, which plays where the tick's file is missing.
const QString SchemeKey
    = QStringLiteral(R"(HKCU\AppEvents\Schemes\Apps\.Default\.Default\.Current)");
// A tone the scheme names, heard apart from the built-in chime and the tick by its pitch.
constexpr double ToneHz = 500;
const QString ToneFile = QStringLiteral("tamakazu-tone.wav");

enum Heard { Tone, Chime, Tick };

// Runs Wine's reg.exe in the session's prefix; its exit code.
int reg(const QStringList &arguments)
{
    QProcess p;
    p.start(qEnvironmentVariable("TAMAKAZU_WINE"), QStringList{QStringLiteral("reg")} + arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// 40 ms of the tone, faded in and out, in the prefix's C:\windows\media.
bool writeTone()
{
    const QString folder
        = qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c/windows/media");
    if (!QDir().mkpath(folder))
        return false;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(folder + QLatin1Char('/') + ToneFile).constData(),
                            SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> tone(size_t(info.samplerate) * 40 / 1000);
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / info.samplerate;
        const double fade = std::sin(std::numbers::pi * double(i) / double(tone.size()));
        tone[i] = float(0.5 * fade * fade * std::sin(2 * std::numbers::pi * ToneHz * t));
    }
    const bool written
        = sf_writef_float(file, tone.data(), sf_count_t(tone.size())) == sf_count_t(tone.size());
    return sf_close(file) == 0 && written;
}

// The recording's power at one frequency (Goertzel), summed over 10 ms blocks so that no
// sound is weighed by where it falls.
double power(const QByteArray &pcm, double hz)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 48000);
    double total = 0, s1 = 0, s2 = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        if (i % 480 == 479) {
            total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            s1 = s2 = 0;
        }
    }
    return total;
}

} // namespace

// The Windows program under Wine, in the test session's X display with a window manager and
// its sound server (tests/session.sh with TAMAKAZU_WINE): driven with the mouse and the keys
// as a person would, and checked by what reaches the screen, the clipboard and the speakers.
class tst_Windows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { movePointerAway(); }
    void cleanupTestCase();
    void sweepShowsTheDrawAndTicks();
    void noTicksWithSoundOff();
    void versionOpensTheAboutWindowAndOkClosesIt();
    void withoutItsTickPlaysTheSchemeSound_data();
    void withoutItsTickPlaysTheSchemeSound();
    void endsAtOnceWithStatusZero_data();
    void endsAtOnceWithStatusZero();

private:
    struct Sweep
    {
        QList<int> yellow;
        int white = 0;
        QList<double> onsetsMs;
        QByteArray sound; // what the sink played
    };
    void runSweep(Sweep &sweep);
    // xdotool's synchronous move waits for ever for a move to where the pointer already is: a
    // click where the last one was would never come.
    static void movePointerAway()
    {
        RunningProgram::xdotool({"mousemove", "1", "1"});
        RunningProgram::xdotool({"mousemove", "--sync", "0", "0"});
    }
    static bool running() { return qEnvironmentVariable("TAMAKAZU_PROGRAM").endsWith(".exe"); }

    std::unique_ptr<RunningProgram> m_program;
};

void tst_Windows::initTestCase()
{
    if (!RunningProgram::available() || !running() || qEnvironmentVariableIsEmpty("TAMAKAZU_WINE"))
        QSKIP("needs tests/session.sh with TAMAKAZU_WINE and a Windows TAMAKAZU_PROGRAM");
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    // Centred, frame and all: the client area across, and with the title bar above it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString id = m_program->windowId(QStringLiteral("タマカズ Ver1.0"));
    const QRect window(m_program->windowOrigin(id), m_program->windowGeometry(id).size());
    const QString where = QStringLiteral("client area %1,%2 %3x%4")
                              .arg(window.x())
                              .arg(window.y())
                              .arg(window.width())
                              .arg(window.height());
    QVERIFY2(std::abs(window.center().x() - screen.center().x()) <= 2, qPrintable(where));
    QVERIFY2(window.center().y() >= screen.center().y()
                 && window.center().y() - screen.center().y() <= 20,
             qPrintable(where));
    QVERIFY2(window.topLeft() == m_program->origin(), qPrintable(where));
    // The sound module comes in once the window is up, with no key pressed, as the Linux
    // build's does.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(m_program->processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile f(maps);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("libtamakazu-sound.dll");
        }(),
        15000);
    QTest::qWait(1000);
}

void tst_Windows::cleanupTestCase()
{
    m_program.reset();
    reg({QStringLiteral("delete"), SchemeKey, QStringLiteral("/f")});
}

void tst_Windows::runSweep(Sweep &sweep)
{
    TickRecorder recorder;
    QVERIFY(recorder.start());
    m_program->click(QStringLiteral("Command2"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->showsResult(RunningProgram::screenshot()), 8000);
    QTest::qWait(500); // the last tick's sound is still on its way
    // Wine's sound has short gaps (5-30 ms, with every Windows sound API, where paplay has
    // none): a tick that comes back after one shows a second onset within it. Each onset is
    // counted for the step of the sweep it is nearest to, 50 ms apart from the first; a step's
    // later onsets are gaps in its tick.
    QSet<int> steps;
    const QList<double> onsets = recorder.stop();
    sweep.sound = recorder.recorded();
    for (double onset : onsets) {
        const double first = sweep.onsetsMs.isEmpty() ? onset : sweep.onsetsMs.first();
        if (!steps.contains(qRound((onset - first) / 50.0))) {
            steps.insert(qRound((onset - first) / 50.0));
            sweep.onsetsMs.append(onset);
        }
    }

    const QImage shot = RunningProgram::screenshot();
    sweep.yellow = m_program->yellowNumbers(shot);
    for (int i = 0; i < Draw::Highest; ++i) {
        const QRect cell = m_program->onScreen(QStringLiteral("number(%1)").arg(i));
        int white = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        sweep.white += white > 20 && !sweep.yellow.contains(i + 1);
    }
}

void tst_Windows::sweepShowsTheDrawAndTicks()
{
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sweep.yellow.size(), 6);
    QCOMPARE(sweep.white, 37);

    // The result line, selected with the mouse and copied with Ctrl+C, reaches this program
    // through Wine's clipboard: the six yellow numbers in order, two digits each.
    QGuiApplication::clipboard()->clear();
    const QRect line = m_program->onScreen(QStringLiteral("Label2"));
    const int y = line.center().y();
    RunningProgram::xdotool({"mousemove", "--sync", QString::number(line.left() + 2),
                             QString::number(y), "mousedown", "1", "mousemove", "--sync",
                             QString::number(line.right() - 2), QString::number(y), "mouseup",
                             "1"});
    m_program->key(QStringLiteral("ctrl+c"));
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(!(text = QGuiApplication::clipboard()->text().trimmed()).isEmpty(),
                             5000);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d( +\\d\\d){5}$")).match(text).hasMatch(),
             qPrintable(text));
    QStringList expected;
    for (int n : sweep.yellow)
        expected.append(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    QCOMPARE(text.split(QLatin1Char(' '), Qt::SkipEmptyParts), expected);

    // Every tick was played, 50 ms apart.
    const QList<double> &t = sweep.onsetsMs;
    const Gaps gaps(t);
    if (!t.isEmpty())
        qInfo("ticks heard: %lld, first to last %.1f ms, gaps min %.1f median %.1f max %.1f ms",
              t.size(), t.last() - t.first(), gaps.min, gaps.median, gaps.max);
    QCOMPARE(t.size(), ::Sweep::Steps);
    QVERIFY(std::abs(gaps.median - 50.0) < 3.0);
}

void tst_Windows::noTicksWithSoundOff()
{
    const QRect box = m_program->onScreen(QStringLiteral("Check1"));
    const QImage checked = RunningProgram::screenshot().copy(box);
    m_program->click(QStringLiteral("Check1"));
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(box) != checked, 5000);
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sweep.yellow.size(), 6);
    QCOMPARE(sweep.onsetsMs.size(), 0);
    const QImage unchecked = RunningProgram::screenshot().copy(box);
    movePointerAway();
    m_program->click(QStringLiteral("Check1"));
    QTRY_VERIFY_WITH_TIMEOUT(RunningProgram::screenshot().copy(box) != unchecked, 5000);
}

void tst_Windows::versionOpensTheAboutWindowAndOkClosesIt()
{
    m_program->key(QStringLiteral("alt+v"));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("Version"), 5000);
    // Modal: the About window keeps the keyboard, START's key included. (Its picture lies
    // over the board, so the board's pixels cannot show it.)
    m_program->key(QStringLiteral("alt+s"));
    QTest::qWait(500);
    QCOMPARE(m_program->focusedWindowTitle(), QStringLiteral("Version"));
    m_program->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_program->hasVisibleWindow(QStringLiteral("Version")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_program->focusedWindowTitle(), QStringLiteral("タマカズ Ver1.0"),
                              5000);
}

void tst_Windows::withoutItsTickPlaysTheSchemeSound_data()
{
    // What reg.exe writes into the scheme, from a prefix without it.
    QTest::addColumn<QList<QStringList>>("scheme");
    QTest::addColumn<int>("heard");
    const auto set = [](const char *type, const QString &data) {
        return QList<QStringList>{{QStringLiteral("add"), SchemeKey, QStringLiteral("/ve"),
                                   QStringLiteral("/t"), QLatin1String(type), QStringLiteral("/d"),
                                   data, QStringLiteral("/f")}};
    };
    QTest::newRow("REG_EXPAND_SZ with %SystemRoot%")
        << set("REG_EXPAND_SZ", QStringLiteral(R"(%SystemRoot%\media\)") + ToneFile) << int(Tone);
    QTest::newRow("REG_SZ") << set("REG_SZ", QStringLiteral(R"(C:\windows\media\)") + ToneFile)
                            << int(Tone);
    QTest::newRow("no sound in the scheme") << set("REG_SZ", QString()) << int(Chime);
    QTest::newRow("no scheme") << QList<QStringList>{} << int(Chime);
}

void tst_Windows::withoutItsTickPlaysTheSchemeSound()
{
    QFETCH(QList<QStringList>, scheme);
    QFETCH(int, heard);
    QVERIFY(writeTone());
    reg({QStringLiteral("delete"), SchemeKey, QStringLiteral("/f")}); // fails where there is none
    for (const QStringList &command : scheme)
        QCOMPARE(reg(command), 0);
    // Started in a folder without tamakazu.wav.
    const QTemporaryDir folder;
    m_program = std::make_unique<RunningProgram>();
    m_program->setWorkingDirectory(folder.path());
    QVERIFY2(m_program->start(), "the program's window did not appear");
    Sweep sweep;
    runSweep(sweep);
    if (QTest::currentTestFailed())
        return;
    const double powers[]
        = {power(sweep.sound, ToneHz), power(sweep.sound, 880) + power(sweep.sound, 1318.5),
           power(sweep.sound, 2400) + power(sweep.sound, 3700)};
    const double total = powers[Tone] + powers[Chime] + powers[Tick];
    const QString shares
        = QStringLiteral("of the power at their pitches: tone %1%, chime %2%, tick %3%")
              .arg(100 * powers[Tone] / total, 0, 'f', 1)
              .arg(100 * powers[Chime] / total, 0, 'f', 1)
              .arg(100 * powers[Tick] / total, 0, 'f', 1);
    qInfo("%s", qPrintable(shares));
    QVERIFY2(powers[heard] > 0.95 * total, qPrintable(shares));
}

void tst_Windows::endsAtOnceWithStatusZero_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("CLOSE button") << Ending(
        [](RunningProgram &p) { p.click(QStringLiteral("Command1")); });
    QTest::newRow("Alt+C") << Ending([](RunningProgram &p) { p.key(QStringLiteral("alt+c")); });
    QTest::newRow("frame's close box during a sweep") << Ending([](RunningProgram &p) {
        p.click(QStringLiteral("Command2"));
        QTest::qWait(800); // well into the sweep's 2.2 s
        p.closeFrame();
    });
}

void tst_Windows::endsAtOnceWithStatusZero()
{
    QFETCH(Ending, ending);
    m_program = std::make_unique<RunningProgram>();
    QVERIFY2(m_program->start(), "the program's window did not appear");
    ending(*m_program);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_program->waitForExit(3000), 0);
    qInfo("ended after %lld ms", clock.elapsed());
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
