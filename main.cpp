#include "core/systemrandomsource.h"
#include "main_window/topform.h"
#include "platform/commandline.h"
#include "platform/mod1.h"
#include "platform/program.h"
#include "platform/setup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = CommandLine::handle(argc, argv))
        return *status;
    Program::reportMissingDisplay();
    Setup::beforeApplication();
    int status = 0;
    {
        QApplication app(argc, argv);
        Setup::application();
        topform window(std::make_unique<SystemRandomSource>(), &Mod1::PlaySoundA);
        Setup::loadSoundOnFirstInput();
        window.show();
        status = app.exec();
    } // the window and the application go first: on X11 that hands a copied result on
    Program::leave(status);
}
