/*
 * Puts off loading the two tool bar extension icons: they are returned as engines that fetch the
 * real icon when first painted, measured or turned into a pixmap. Other standard icons go straight
 * to QProxyStyle.
 */
#include "lazyiconstyle.h"

#include <QIconEngine>
#include <QPainter>

namespace {

// One of a style's standard icons, made the first time it is painted.
class LazyIcon : public QIconEngine
{
public:
    LazyIcon(const QStyle *style, QStyle::StandardPixmap which) : m_style(style), m_which(which) { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QIconEngine *clone() const override { return new LazyIcon(m_style, m_which); }

private:
    const QIcon &icon()
    {
        // A style that returns a null icon is asked again on the next call.
        if (m_icon.isNull())
            m_icon = m_style->standardIcon(m_which);
        return m_icon;
    }

    // Not owned; the style must outlive the icon.
    const QStyle *m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
};

} // namespace

QIcon LazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                  const QWidget *widget) const
{
    // The engine asks the base style: asking this one would return another LazyIcon, and painting
    // would never end.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return QIcon(new LazyIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}
