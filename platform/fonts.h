#ifndef FONTS_H
#define FONTS_H

#include <QFont>

// Maps the font faces the windows are designed with to faces that Linux systems have.
namespace Fonts {

// Idempotent; call before the first widget is made.
void installSubstitutes();

// A face as the windows are designed with it: family, size in points, weight.
QFont design(const QString &family, qreal points, bool bold = false);

} // namespace Fonts

#endif
