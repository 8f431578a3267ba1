#include "commandlineerror.h"

#include <QCoreApplication>

#include <windows.h>

#include <cstdio>

namespace CommandLineError {

void show(const QString &message)
{
    // Qt's rule for its own answers: a console, or output handed over by whoever started the
    // program (a QProcess, a redirection), reads stderr; otherwise nothing would show it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (GetConsoleWindow() || (startup.dwFlags & STARTF_USESTDHANDLES)
        || qEnvironmentVariableIsSet("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES")) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    const QString title = QCoreApplication::applicationName();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(message.utf16()),
                reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

} // namespace CommandLineError
