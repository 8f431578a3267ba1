// The toolkit's floor for a window of the program's shape: a menu bar, one Japanese label and a
// black panel, the size of the main window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addAction(QStringLiteral("CLOSE(&C)"));
    window.menuBar()->addAction(QStringLiteral("START(&S)"));
    window.menuBar()->addAction(QStringLiteral("Version(&V)"));
    auto *client = new QWidget;
    client->setFixedSize(226, 409);
    auto *label = new QLabel(QStringLiteral("タマカズ Ver1.0"), client);
    label->setGeometry(8, 8, 209, 17);
    auto *panel = new QLabel(client);
    panel->setGeometry(8, 72, 209, 265);
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel->setPalette(black);
    window.setCentralWidget(client);
    window.show();
    return app.exec();
}
