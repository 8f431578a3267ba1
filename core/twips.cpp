/*
 * Converts lengths from twips to whole pixels, rounding to the nearest.
 */
#include "twips.h"

#include <cmath>

namespace Twips {

int toPixels(int twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / PerPixel));
}

QRect toRect(int left, int top, int width, int height)
{
    const int x = toPixels(left);
    const int y = toPixels(top);
    // Left 7 and width 7 give edges 0 and 1, so one pixel, though 7 alone rounds to 0.
    return QRect(x, y, toPixels(left + width) - x, toPixels(top + height) - y);
}

QSize toSize(int width, int height)
{
    return QSize(toPixels(width), toPixels(height));
}

} // namespace Twips
