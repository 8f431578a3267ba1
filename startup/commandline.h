#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QSet>
#include <QString>

#include <optional>

// The program's own command line: --help and --version, answered before the application
// object, so neither needs a display; Qt's own options pass.
namespace CommandLine {

// Answers --help and --version (ending the program there) and refuses what it does not know.
// Returns the exit status
// when the program should end here, nothing when it should go on.
std::optional<int> answer(int argc, char *argv[]);

// An option's name as Qt reads it: "--style", "-style" and "-style=fusion" are all "style".
QString optionName(const QString &argument);

// The options QGuiApplication and QApplication take out of the arguments themselves, which
// the program lets pass: those followed by a value, and those without one.
const QSet<QString> &qtOptionsWithValue();
const QSet<QString> &qtFlags();

} // namespace CommandLine

#endif
