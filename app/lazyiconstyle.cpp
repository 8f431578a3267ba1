#include "lazyiconstyle.h"

#include "lazystyleicon.h"

QIcon LazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                  const QWidget *widget) const
{
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return QIcon(new LazyStyleIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}
