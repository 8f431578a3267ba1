#include "verform.h"

#include "core/abouttext.h"
#include "core/twips.h"
#include "platform/controls.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

verform::verform(QWidget *parent) : QWidget(parent)
{
    createControls();
    Form_Load();
}

void verform::createControls()
{
    setObjectName(QStringLiteral("verform"));
    setWindowTitle(QStringLiteral("Version"));
    // A dialog of the main window: no task bar entry of its own, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::toSize(3744, 4572));
    // The form's default face, as in the main window: the Japanese UI font at 9 pt.
    setFont(Fonts::design(QStringLiteral("MS UI Gothic"), 9));

    Label1 = Controls::placed(new QLabel(this), QStringLiteral("Label1"), {120, 120, 3492, 3252});
    Controls::setColours(Label1, palette().color(QPalette::Base), palette().color(QPalette::Text));
    // A flat one-pixel border leaves the twelve lines, wrapped, room to the last one.
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setLineWidth(1);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);

    Label2 = Controls::placed(new QLabel(QStringLiteral("白樫のソフト "), this),
                              QStringLiteral("Label2"), {1200, 3480, 2412, 492});
    Controls::setTextColour(Label2, QColor(255, 255, 255));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label2->setFont(Fonts::design(QStringLiteral("MS UI Gothic"), 18));

    Image1 = Controls::placed(new QLabel(this), QStringLiteral("Image1"), {1320, 3480, 384, 384});
    Image1->setPixmap(picture());
    Image1->raise(); // in front of the band

    Command1 = Controls::placed(new QPushButton(QStringLiteral("OK(&O)"), this),
                                QStringLiteral("Command1"), {2040, 3960, 1572, 492});
    Command1->setFont(Fonts::design(QStringLiteral("Verdana"), 10.2));
    // Enter presses OK as Space does; it is still not a default button, so Esc does nothing.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, &verform::Command1_Click);

    Controls::centreOnScreen(this);
}

void verform::Form_Load()
{
    // The band shrinks from its design height of 492 twips to the picture's on purpose.
    QRect band = Label2->geometry();
    band.setHeight(Twips::toPixels(3480 + 384) - band.top());
    Label2->setGeometry(band);

    // Linux desktops have no desktop colour of their own; the accent colour stands in for it.
    Controls::setBackground(Label2, QApplication::palette().color(QPalette::Highlight));

    m_caption = AboutText::caption();
    // A lone carriage return ends a line here; QLabel breaks lines at line feeds only.
    Label1->setText(QString(m_caption).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void verform::Command1_Click()
{
    hide();
}

void verform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A modal window takes the keyboard at once, and OK is the one control that takes focus.
    Command1->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] { activateWindow(); });
}

void verform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Give the keyboard back to the main window, also where no window manager would.
    if (parentWidget() && !event->spontaneous())
        parentWidget()->activateWindow();
}

QPixmap verform::picture() const
{
    // The band is 384 twips high and the picture fills that height. It is drawn for the band at
    // scale 1, 1.5 and 2, so it needs no blowing up; other scales take the next larger drawing.
    const QSize size = Twips::toSize(384, 384);
    const qreal ratio = devicePixelRatioF();
    const int wanted = qRound(size.width() * ratio);
    int drawn = 52;
    for (int candidate : {26, 39, 52}) {
        if (candidate >= wanted) {
            drawn = candidate;
            break;
        }
    }
    QPixmap pixmap(QStringLiteral(":/about/acorn-%1.png").arg(drawn));
    if (drawn != wanted)
        pixmap = pixmap.scaled(wanted, wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
