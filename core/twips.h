#ifndef TWIPS_H
#define TWIPS_H

#include <QRect>

// Layout is given in twips (1/1440 inch). Qt's device-independent pixels are 1/96 inch and
// scale with the screen, so 15 twips make one pixel at every scale factor.
namespace Twips {

constexpr int PerInch = 1440;
constexpr int PerPixel = PerInch / 96;

int toPixels(int twips);

// Rounds both edges, so neighbours that overlap or touch in twips still do in pixels.
QRect toRect(int left, int top, int width, int height);

QSize toSize(int width, int height);

} // namespace Twips

#endif
