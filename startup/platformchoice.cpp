/*
 * Starts from QT_QPA_PLATFORM and lets a -platform argument replace it; the last one given wins.
 */
#include "platformchoice.h"

#include "commandline.h"

namespace PlatformChoice {

QString chosenByUser(int argc, char *argv[])
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Stopping one short keeps argv[i + 1] an argument.
    for (int i = 1; i + 1 < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1Char('-'))
            && CommandLine::optionName(argument) == QLatin1String("platform"))
            chosen = QString::fromLocal8Bit(argv[i + 1]);
    }
    return chosen;
}

} // namespace PlatformChoice
