#ifndef PLACEMENT_H
#define PLACEMENT_H

#include "twips.h"

#include <QString>

class QWidget;

// Where controls and windows go.
namespace Placement {

// A new control named and placed as the design gives it, in twips.
template<class Control> Control *placed(Control *control, const QString &name, const QRect &twips)
{
    control->setObjectName(name);
    control->setGeometry(Twips::toRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return control;
}

// Places a top-level window, frame included, in the middle of its screen's free area, and again
// when the window manager's frame becomes known. A window larger than the area keeps its
// top-left corner on the screen.
void centreOnScreen(QWidget *window);

} // namespace Placement

#endif
