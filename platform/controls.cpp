/*
 * Changes a control's colours through its palette and centres windows. Each colour setter edits a
 * copy of the palette and puts it back, so the other colours stay.
 */
#include "controls.h"

#include <QScreen>
#include <QWidget>

namespace Controls {

void setColours(QWidget *control, const QColor &background, const QColor &text)
{
    setBackground(control, background);
    setTextColour(control, text);
}

void setBackground(QWidget *control, const QColor &background)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, background);
    control->setPalette(palette);
    // Without this a plain child widget leaves its Window colour unpainted and its parent shows
    // through.
    control->setAutoFillBackground(true);
}

void setTextColour(QWidget *control, const QColor &text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, text);
    control->setPalette(palette);
}

void centreOnScreen(QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace Controls
