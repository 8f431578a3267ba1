/*
 * Answers or refuses the command line before the window's application object exists.
 * ownArguments() first takes out what Qt itself understands, using optionName() and the two name
 * sets, so that the parser in answer() meets only the program's own options. What is left is
 * answered, refused with status 2, or found to be fine.
 */
#include "commandline.h"

#include "commandlineerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>
#include <QStringList>

namespace CommandLine {

// Names stand without dashes, as optionName() returns them. An option of Qt's that is in neither
// set reaches the parser and is refused as unknown.
const QSet<QString> &qtOptionsWithValue()
{
    static const QSet<QString> options{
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
        QStringLiteral("visual"),
    };
    return options;
}

const QSet<QString> &qtFlags()
{
    static const QSet<QString> flags{
        QStringLiteral("reverse"),
        QStringLiteral("widgetcount"),
        QStringLiteral("nograb"),
        QStringLiteral("dograb"),
    };
    return flags;
}

QString optionName(const QString &argument)
{
    // Qt reads "--style" as "-style", and "-style=fusion" as "-style fusion".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // Without an '=' indexOf() gives -1, and left(-1) keeps the whole name.
    return name.left(name.indexOf(QLatin1Char('=')));
}

namespace {

// The arguments without Qt's own options and their values.
QStringList ownArguments(int argc, char *argv[])
{
    QStringList own;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QString name = optionName(argument);
        // The program's name stays first, where the parser expects it; arguments without a dash
        // stay too, so that answer() can refuse them.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            own << argument;
        } else if (qtOptionsWithValue().contains(name)) {
            // The value is the next argument and is skipped with its option, or it would count as
            // a positional one: "-style fusion --help" leaves "--help", while "-style=fusion"
            // carries its value along.
            if (!argument.contains(QLatin1Char('=')))
                ++i;
        } else if (!qtFlags().contains(name)) {
            own << argument;
        }
    }
    return own;
}

} // namespace

std::optional<int> answer(int argc, char *argv[])
{
    if (argc < 2)
        return std::nullopt;
    // No display is needed for this: the core application alone, gone before the window's.
    int coreArgc = 1;
    // With a count of 1 it sees the program's name alone, and the caller's argc stays as it was.
    QCoreApplication core(coreArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamakazu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMAKAZU_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("タマカズ: suggests six numbers from 1 to 43 for the Loto 6 lottery.\n"
                       "Qt's own options (-platform, -style, ...) are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // parse() only records an error, where process() would end the program itself, so the refusal
    // can go through CommandLineError.
    if (!parser.parse(ownArguments(argc, argv))) {
        CommandLineError::show(
            QStringLiteral("tamakazu: %1 Try 'tamakazu --help'.").arg(parser.errorText()));
        return 2;
    }
    // Qt's own answers end the program: printed, or on Windows without a console in a message
    // box, as a program without a console window answers there.
    if (parser.isSet(help))
        parser.showHelp(0);
    // With both options given help wins, since showHelp() does not return.
    if (parser.isSet(version))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        CommandLineError::show(
            QStringLiteral("tamakazu: Unexpected argument '%1'. Try 'tamakazu --help'.")
                .arg(parser.positionalArguments().first()));
        return 2;
    }
    return std::nullopt;
}

} // namespace CommandLine
