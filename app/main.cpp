#include "accessiblepushbutton.h"
#include "lazyiconstyle.h"
#include "mainwindow.h"
#include "programend.h"
#include "soundloader.h"
#include "soundwarmup.h"
#include "startup.h"
#include "systemrandomsource.h"
#include "windowicon.h"

#include <QAccessible>
#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = Startup::beforeApplication(argc, argv))
        return *status;
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStyle(new LazyIconStyle);
        // After the application, which installs Qt's own: the factory installed last answers.
        QAccessible::installFactory(&AccessiblePushButton::factory);
        QGuiApplication::setWindowIcon(WindowIcon::fromRawPixels());
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tamakazu"));
        SoundLoader sound;
        MainWindow window(std::make_unique<SystemRandomSource>(), sound);
        SoundWarmUp warmUp(sound);
        window.show();
        status = app.exec();
    } // the window and the application go first: on X11 that hands a copied result on
    ProgramEnd::leave(status);
}
