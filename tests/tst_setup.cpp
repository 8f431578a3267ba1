#include "platform/mod1.h"
#include "platform/setup.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

// What the program sets up at its start for every window.
class tst_Setup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowIconIsTheDrawnIcon_data();
    void windowIconIsTheDrawnIcon();
    void soundCallTakesEveryName_data();
    void soundCallTakesEveryName();
};

void tst_Setup::initTestCase()
{
    Setup::application();
}

void tst_Setup::windowIconIsTheDrawnIcon_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("48") << 48;
    QTest::newRow("64") << 64;
}

// The icon built from raw pixels shows exactly the picture of the icon files of its size.
void tst_Setup::windowIconIsTheDrawnIcon()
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

// The sound call returns at once and takes the request, whatever the file and with no sound
// server; the module loads in the background.
void tst_Setup::soundCallTakesEveryName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("the tick") << QByteArray("tamakazu.wav");
    QTest::newRow("missing") << QByteArray("/nonexistent/tamakazu.wav");
    QTest::newRow("a folder") << QByteArray("/");
}

void tst_Setup::soundCallTakesEveryName()
{
    QFETCH(QByteArray, name);
    QCOMPARE(Mod1::PlaySoundA(name.constData(), nullptr, Mod1::SND_FILENAME | Mod1::SND_ASYNC), 1);
}

QTEST_MAIN(tst_Setup)
#include "tst_setup.moc"
