#include "frameplacer.h"

#include "frameextents.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
    window->installEventFilter(this);
}

bool FramePlacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show) {
            place();
            watchFrame();
        } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            place();
        }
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
    QWindow *handle = m_window->windowHandle();
    // Without a native window yet, it is placed when it shows.
    if (!handle || !handle->handle())
        return;
    if (!m_announced)
        m_announced = FrameExtents::announced(handle);
    QMargins margins = handle->frameMargins();
    if (margins.isNull())
        margins = *m_announced;
    // Placed again when the frame or the size changes: on Windows the native window can be
    // there before the window has its final size.
    const QSize size = m_window->size();
    if (m_placedWith == std::pair(margins, size))
        return;
    m_placedWith = std::pair(margins, size);
    const QPoint frame = placement(m_window->screen()->availableGeometry(), size.grownBy(margins));
    handle->setPosition(frame + QPoint(margins.left(), margins.top()));
}
