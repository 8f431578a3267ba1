#ifndef CONTROLS_H
#define CONTROLS_H

#include "core/twips.h"

#include <QString>

class QColor;
class QWidget;

// The few settings of controls that both windows make.
namespace Controls {

// Background and text colour; the background is painted, as a label with its own colour is.
void setColours(QWidget *control, const QColor &background, const QColor &text);
void setBackground(QWidget *control, const QColor &background);
void setTextColour(QWidget *control, const QColor &text);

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

} // namespace Controls

#endif
