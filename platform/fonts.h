#ifndef FONTS_H
#define FONTS_H

// Maps the font faces the windows are designed with to faces that Linux systems have.
namespace Fonts {

// Idempotent; call before the first widget is made.
void installSubstitutes();

} // namespace Fonts

#endif
