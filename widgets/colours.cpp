/*
 * Recolours one widget by copying its palette, changing a single role and setting the copy back,
 * so the other roles keep what they had.
 */
#include "colours.h"

#include <QPalette>
#include <QWidget>

namespace Colours {

void set(QWidget *control, const QColor &background, const QColor &text)
{
    setBackground(control, background);
    setText(control, text);
}

void setBackground(QWidget *control, const QColor &background)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, background);
    control->setPalette(palette);
    // Without this, a child widget leaves its Window colour unpainted.
    control->setAutoFillBackground(true);
}

void setText(QWidget *control, const QColor &text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, text);
    control->setPalette(palette);
}

} // namespace Colours
