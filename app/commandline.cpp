#include "commandline.h"

#include "waylanddecorations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <cstdio>

namespace CommandLine {

namespace {

// Options QGuiApplication and QApplication take out of the arguments themselves.
const QSet<QString> QtOptionsWithValue{
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("geometry"),
    QStringLiteral("name"),
    QStringLiteral("title"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
const QSet<QString> QtFlags{
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("visual"),
};

QString optionName(const QString &argument)
{
    // Qt reads "--style" as "-style", and "-style=fusion" as "-style fusion".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.left(name.indexOf(QLatin1Char('=')));
}

// The arguments without Qt's own options and their values.
QStringList ownArguments(int argc, char *argv[])
{
    QStringList own;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QString name = optionName(argument);
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            own << argument;
        } else if (QtOptionsWithValue.contains(name)) {
            if (!argument.contains(QLatin1Char('=')))
                ++i;
        } else if (!QtFlags.contains(name)) {
            own << argument;
        }
    }
    return own;
}

std::optional<int> parse(int argc, char *argv[])
{
    if (argc < 2)
        return std::nullopt;
    // No display is needed for this: the core application alone, gone before the window's.
    int coreArgc = 1;
    QCoreApplication core(coreArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamakazu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMAKAZU_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("タマカズ: suggests six numbers from 1 to 43 for the Loto 6 lottery.\n"
                       "Qt's own options (-platform, -style, ...) are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(ownArguments(argc, argv))) {
        std::fprintf(stderr, "tamakazu: %s Try 'tamakazu --help'.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    // Qt's own answers end the program: printed, or on Windows without a console in a message
    // box, as a program without a console window answers there.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tamakazu: Unexpected argument '%s'. Try 'tamakazu --help'.\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    return std::nullopt;
}

QString chosenPlatform(int argc, char *argv[])
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1Char('-'))
            && optionName(argument) == QLatin1String("platform"))
            chosen = QString::fromLocal8Bit(argv[i + 1]);
    }
    return chosen;
}

void choosePlatform(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // One platform on Windows, whatever a Linux host running it under Wine has set.
    return;
#endif
    if (!chosenPlatform(argc, argv).isEmpty())
        return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (!wayland)
        return;
    if (WaylandDecorations::offeredByCompositor()) {
        // The compositor draws the frame, so Qt needs none of its own; asking whether it could
        // draw one would load the EGL stack. X11 stays the way out where Wayland fails.
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
            qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

bool waylandUnreachable(int argc, char *argv[])
{
    // The Wayland library would say so in its own words before Qt's; one line is enough.
    return chosenPlatform(argc, argv).startsWith(QLatin1String("wayland"))
        && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
        && !qEnvironmentVariable("WAYLAND_DISPLAY").startsWith(QLatin1Char('/'));
}

} // namespace

std::optional<int> handle(int argc, char *argv[])
{
    if (const auto status = parse(argc, argv))
        return status;
    choosePlatform(argc, argv);
    if (waylandUnreachable(argc, argv)) {
        std::fputs("tamakazu: cannot open a window: no Wayland display can be reached "
                   "without XDG_RUNTIME_DIR\n",
                   stderr);
        return 1;
    }
    return std::nullopt;
}

} // namespace CommandLine
