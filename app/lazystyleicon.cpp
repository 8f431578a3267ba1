/*
 * Passes each request for painting, a pixmap or a size on to the style's real icon, which icon()
 * fetches at the first of them and then keeps.
 */
#include "lazystyleicon.h"

#include <QPainter>

LazyStyleIcon::LazyStyleIcon(const QStyle *style, QStyle::StandardPixmap which)
    : m_style(style), m_which(which)
{
}

void LazyStyleIcon::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                          QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap LazyStyleIcon::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QSize LazyStyleIcon::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QIconEngine *LazyStyleIcon::clone() const
{
    // The copy starts without the fetched icon and gets its own when first used.
    return new LazyStyleIcon(m_style, m_which);
}

const QIcon &LazyStyleIcon::icon()
{
    if (m_icon.isNull())
        m_icon = m_style->standardIcon(m_which);
    return m_icon;
}
