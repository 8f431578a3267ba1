#include "frameplacer.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

QPoint placement(const QRect &available, const QSize &frame)
{
    // Centred where it fits; where it does not, the top-left corner stays on the screen so the
    // title bar and the menu bar can be reached.
    const QPoint centred
        = available.center() - QPoint(frame.width() / 2, frame.height() / 2) + QPoint(1, 1);
    return QPoint(std::max(centred.x(), available.left()), std::max(centred.y(), available.top()));
}

} // namespace

FramePlacer::FramePlacer(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QLatin1String(Name));
    window->installEventFilter(this);
    place();
    // Placed from its own show event, the window shows no further one.
    if (window->isVisible())
        watchFrame();
}

bool FramePlacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show)
            watchFrame();
        else if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
    }
    return false;
}

void FramePlacer::watchFrame()
{
    // The frame comes with no event of its own, and the window manager may tell it only after
    // the last move; look a few times, soon after the window appears.
    for (int ms : {50, 150, 400, 1000})
        QTimer::singleShot(ms, this, &FramePlacer::place);
    QTimer::singleShot(2000, this, &QObject::deleteLater);
}

void FramePlacer::place()
{
    const QMargins margins = frameMargins();
    if (m_placed && margins == m_margins)
        return;
    m_placed = true;
    m_margins = margins;
    const QSize frame = m_window->size().grownBy(margins);
    m_window->move(placement(m_window->screen()->availableGeometry(), frame));
}

QMargins FramePlacer::frameMargins() const
{
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}
