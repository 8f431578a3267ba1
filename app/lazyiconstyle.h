#ifndef LAZYICONSTYLE_H
#define LAZYICONSTYLE_H

#include <QProxyStyle>

// The platform's style, with the overflow buttons' icons made when first painted. Made at once,
// the menu bar's overflow icon decodes PNG files, and finding their format loads every
// image-format plugin at start.
class LazyIconStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override;
};

#endif
