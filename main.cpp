#include "main_window/topform.h"
#include "platform/commandline.h"
#include "platform/mod1.h"
#include "platform/program.h"
#include "platform/setup.h"
#include "platform/systemrandomsource.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = CommandLine::handle(argc, argv))
        return *status;
    Program::reportMissingDisplay();
    Setup::beforeApplication();
    QApplication app(argc, argv);
    Setup::application();
    topform window(std::make_unique<SystemRandomSource>(), &Mod1::PlaySoundA);
    Setup::loadSoundOnFirstInput();
    window.show();
    return app.exec();
}
