#include "placement.h"

#include "frameplacer.h"

#include <QWidget>

namespace Placement {

void centreOnScreen(QWidget *window)
{
    // One placer a window; a window made anew gets a new one.
    if (!window->findChild<QObject *>(QLatin1String(FramePlacer::Name), Qt::FindDirectChildrenOnly))
        new FramePlacer(window);
}

} // namespace Placement
