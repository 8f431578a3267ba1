#include "aboutwindow.h"

#include "abouttext.h"
#include "colours.h"
#include "fonts.h"
#include "placement.h"
#include "twips.h"
#include "windowplacement.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

AboutWindow::AboutWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("verform"));
    setWindowTitle(QStringLiteral("Version"));
    // A dialog of the main window: no task bar entry of its own, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::toSize(3744, 4572));
    // The form's default face, as in the main window: the Japanese UI font at 9 pt.
    setFont(Fonts::design(Fonts::Face::Interface, 9));

    m_text = Placement::placed(new QLabel(this), QStringLiteral("Label1"), {120, 120, 3492, 3252});
    Colours::set(m_text, palette().color(QPalette::Base), palette().color(QPalette::Text));
    // A flat one-pixel border leaves the twelve lines, wrapped, room to the last one.
    m_text->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_text->setLineWidth(1);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);

    // As high as the picture rather than the design's 492 twips, so the band ends with it.
    m_makerBand = Placement::placed(new QLabel(QStringLiteral("白樫のソフト "), this),
                                    QStringLiteral("Label2"), {1200, 3480, 2412, 384});
    // Linux desktops have no desktop colour of their own; the accent colour stands in for it.
    Colours::set(m_makerBand, QApplication::palette().color(QPalette::Highlight), Qt::white);
    m_makerBand->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_makerBand->setFont(Fonts::design(Fonts::Face::Interface, 18));

    m_picture
        = Placement::placed(new QLabel(this), QStringLiteral("Image1"), {1320, 3480, 384, 384});
    m_picture->setPixmap(picture());
    m_picture->raise(); // in front of the band

    m_okButton = Placement::placed(new QPushButton(QStringLiteral("OK(&O)"), this),
                                   QStringLiteral("Command1"), {2040, 3960, 1572, 492});
    m_okButton->setFont(Fonts::design(Fonts::Face::Commands, 10.2));
    // Enter presses OK as Space does; it is still not a default button, so Esc does nothing.
    m_okButton->setAutoDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::hide);

    m_text->setText(AboutText::text());

    WindowPlacement::centreOnScreen(this);
}

void AboutWindow::showEvent(QShowEvent *event)
{
    // Not QDialog's, which puts a dialog over its parent: this one is centred on the screen, as
    // the main window is.
    QWidget::showEvent(event);
    // A modal window takes the keyboard at once, and OK is the one control that takes focus.
    m_okButton->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] { activateWindow(); });
}

void AboutWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Give the keyboard back to the main window, also where no window manager would.
    if (parentWidget() && !event->spontaneous())
        parentWidget()->activateWindow();
}

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    // A dialog's Esc would close it; this window has OK and its frame for that.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

QPixmap AboutWindow::picture() const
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
