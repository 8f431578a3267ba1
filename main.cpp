#include "main_window/topform.h"
#include "platform/program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Program::reportMissingDisplay();
    QApplication app(argc, argv);
    topform window;
    window.show();
    Program::leave(app.exec());
}
