#ifndef COLOURS_H
#define COLOURS_H

class QColor;
class QWidget;

// A control's own colours, as both windows set them.
namespace Colours {

// Background and text colour; the background is painted, as a label with its own colour is.
void set(QWidget *control, const QColor &background, const QColor &text);
void setBackground(QWidget *control, const QColor &background);
void setText(QWidget *control, const QColor &text);

} // namespace Colours

#endif
