#include "windowicon.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

// What the program sets up at its start for every window.
class tst_StartupSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowIconIsTheDrawnIcon_data();
    void windowIconIsTheDrawnIcon();
};

void tst_StartupSetup::initTestCase()
{
    QGuiApplication::setWindowIcon(WindowIcon::fromRawPixels());
}

void tst_StartupSetup::windowIconIsTheDrawnIcon_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("48") << 48;
    QTest::newRow("64") << 64;
}

// The icon built from raw pixels shows exactly the picture of the icon files of its size.
void tst_StartupSetup::windowIconIsTheDrawnIcon()
{
    QFETCH(int, size);
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage shown
        = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = QImage(QStringLiteral(TAMAKAZU_ICONS "/%1/tamakazu.png").arg(size))
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, drawn);
}

QTEST_MAIN(tst_StartupSetup)
#include "tst_startupsetup.moc"
