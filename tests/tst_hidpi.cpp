#include "aboutwindow.h"
#include "runningprogram.h"
#include "windowprobe.h"

#include <QLabel>
#include <QTest>

// The program at the scale factors of today's screens: every size grows by the factor, and
// text and pictures are drawn for the screen's pixels rather than blown up.
class tst_HiDpi : public QObject
{
    Q_OBJECT

private slots:
    void scales_data();
    void scales();

private:
    static int nonUniformBlocks(const QImage &image, int block);
};

int tst_HiDpi::nonUniformBlocks(const QImage &image, int block)
{
    // A picture blown up by a whole factor is made of uniform blocks of that size.
    int count = 0;
    for (int y = 0; y + block <= image.height(); y += block)
        for (int x = 0; x + block <= image.width(); x += block) {
            const QRgb first = image.pixel(x, y);
            bool uniform = true;
            for (int dy = 0; dy < block && uniform; ++dy)
                for (int dx = 0; dx < block && uniform; ++dx)
                    uniform = image.pixel(x + dx, y + dy) == first;
            count += !uniform;
        }
    return count;
}

void tst_HiDpi::scales_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("picture");
    // Drawn for the screen's pixels: at least so many of the first number's squares of that many
    // pixels are not one colour. Below 2x a pixel is no larger than a square, so none are asked.
    QTest::addColumn<int>("square");
    QTest::addColumn<int>("detailed");
    QTest::newRow("1x") << 1.0 << 26 << 1 << 0;
    QTest::newRow("1.5x") << 1.5 << 39 << 1 << 0;
    QTest::newRow("2x") << 2.0 << 52 << 2 << 21;
}

void tst_HiDpi::scales()
{
    QFETCH(qreal, scale);
    QFETCH(int, picture);
    QFETCH(int, square);
    QFETCH(int, detailed);
    if (!RunningProgram::available())
        QSKIP("needs tests/session.sh and TAMAKAZU_PROGRAM");
    RunningProgram program;
    QVERIFY(program.start(scale));

    // The main window and its board, scaled.
    const QSize logical = program.reference().size();
    const QRect window
        = program.windowGeometry(program.windowId(QStringLiteral("タマカズ Ver1.0")));
    QVERIFY(std::abs(window.width() - logical.width() * scale) <= 1);
    QVERIFY(std::abs(window.height() - logical.height() * scale) <= 1);
    const QRect board = program.onScreen(QStringLiteral("Picture1"));
    // Inside the board's border: black, but for the white numbers.
    const QRect inside = board.adjusted(qRound(4 * scale), qRound(4 * scale), -qRound(4 * scale),
                                        -qRound(4 * scale));
    QImage shot;
    const auto boardShown = [&] {
        shot = RunningProgram::screenshot();
        return shot.pixelColor(inside.topLeft()) == QColor(Qt::black)
            && shot.pixelColor(inside.bottomRight()) == QColor(Qt::black)
            && shot.pixelColor(board.topLeft() - QPoint(2, 2)) != QColor(Qt::black);
    };
    QTRY_VERIFY_WITH_TIMEOUT(boardShown(), 5000);
    shot.save(QStringLiteral("hidpi-%1.png").arg(scale));
    const QImage numbers = shot.copy(program.onScreen(QStringLiteral("number(0)")));
    QVERIFY2(nonUniformBlocks(numbers, square) >= detailed,
             "the numbers look blown up, not drawn for the scale");

    // The About window, and its picture drawn for exactly this size.
    program.key(QStringLiteral("alt+v"));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasVisibleWindow(QStringLiteral("Version")), 5000);
    const QRect about = program.windowGeometry(program.windowId(QStringLiteral("Version")));
    AboutWindow reference;
    QVERIFY(std::abs(about.width() - reference.width() * scale) <= 1);
    QVERIFY(std::abs(about.height() - reference.height() * scale) <= 1);
    const QImage drawn = QImage(QStringLiteral(":/about/acorn-%1.png").arg(picture))
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.width(), picture);
    const QLabel *imageLabel = WindowProbe::control<QLabel>(reference, QStringLiteral("Image1"));
    const QPoint image = about.topLeft()
        + QPoint(qRound(imageLabel->x() * scale), qRound(imageLabel->y() * scale));
    // Once painted, within a pixel of where it belongs.
    const auto shown = [&] {
        const QImage shot = RunningProgram::screenshot();
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = shot.copy(QRect(image + QPoint(dx, dy), drawn.size())) == drawn;
        return found;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        shown(), "the About picture is not shown pixel for pixel as drawn for this scale", 5000);
}

QTEST_MAIN(tst_HiDpi)
#include "tst_hidpi.moc"
