#include "main_window/topform.h"
#include "platform/commandline.h"
#include "platform/program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = CommandLine::handle(argc, argv))
        return *status;
    Program::reportMissingDisplay();
    QApplication app(argc, argv);
    topform window;
    window.show();
    return app.exec();
}
