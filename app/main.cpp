#include "commandline.h"
#include "descriptorlimit.h"
#include "displayerror.h"
#include "lazyiconstyle.h"
#include "mainwindow.h"
#include "programend.h"
#include "soundwarmup.h"
#include "systemrandomsource.h"
#include "ticksound.h"
#include "windowicon.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = CommandLine::handle(argc, argv))
        return *status;
    DisplayError::reportInOneLine();
    // The program takes no text, so it needs no input method; loading one costs start-up time.
    qputenv("QT_IM_MODULE", "none");
    DescriptorLimit::drawWithoutSharedMemoryIfFew();
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(new LazyIconStyle);
        QGuiApplication::setWindowIcon(WindowIcon::fromRawPixels());
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tamakazu"));
        TickSound sound;
        MainWindow window(std::make_unique<SystemRandomSource>(), sound);
        SoundWarmUp warmUp(sound);
        window.show();
        status = app.exec();
    } // the window and the application go first: on X11 that hands a copied result on
    ProgramEnd::leave(status);
}
