/*
 * Stands between Qt and its message handler so that a start without a display gives one line.
 * reportInOneLine() installs startupHandler() and keeps the handler it replaces; the fatal message
 * about platform plugins ends the process, the warnings that lead up to it are dropped, and the
 * rest is passed on.
 */
#include "displayerror.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace DisplayError {

namespace {

QtMessageHandler previousHandler = nullptr;

void startupHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg
        && message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        std::fputs("tamakazu: cannot open a window: no display could be reached "
                   "(check DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        // _exit() runs no exit handlers and flushes no stdio buffers, so this is done by hand.
        std::fflush(stderr);
        ::_exit(1);
    }
    // The platform plugin's own account of the same failure, which the line above replaces.
    if (type != QtFatalMsg
        && (message.startsWith(QLatin1String("could not connect to display"))
            || message.startsWith(QLatin1String("Could not load the Qt platform plugin"))
            || message.startsWith(QLatin1String("Could not find the Qt platform plugin"))
            || message.startsWith(QLatin1String("Failed to create wl_display")))) {
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void reportInOneLine()
{
    previousHandler = qInstallMessageHandler(startupHandler);
}

} // namespace DisplayError
