#ifndef PLACEMENT_H
#define PLACEMENT_H

#include "twips.h"

#include <QString>

// Where controls go in their window.
namespace Placement {

// A new control named and placed as the design gives it, in twips from the origin (in pixels)
// of its parent.
template<class Control>
Control *placed(Control *control, const QString &name, const QRect &twips, QPoint origin = {})
{
    control->setObjectName(name);
    control->setGeometry(
        Twips::toRect(twips.x(), twips.y(), twips.width(), twips.height()).translated(origin));
    return control;
}

} // namespace Placement

#endif
