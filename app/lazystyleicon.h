/*
 * Declares an icon engine that stores only a style and which icon to ask it for, until first use.
 */
#ifndef LAZYSTYLEICON_H
#define LAZYSTYLEICON_H

#include <QIcon>
#include <QIconEngine>
#include <QStyle>

// One of a style's standard icons, made the first time it is painted.
class LazyStyleIcon : public QIconEngine
{
public:
    LazyStyleIcon(const QStyle *style, QStyle::StandardPixmap which);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    const QIcon &icon();

    // Not owned, and used as late as the first painting, so the style must live at least until
    // then.
    const QStyle *m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
};

#endif
