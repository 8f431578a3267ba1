#include "main_window/topform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    topform window;
    window.show();
    return app.exec();
}
