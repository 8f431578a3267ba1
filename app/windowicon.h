#ifndef WINDOWICON_H
#define WINDOWICON_H

#include <QIcon>

// The program's window icon.
namespace WindowIcon {

// Built from raw pixels (assets/make_assets.py): decoding PNG files here would load the
// image-format plugins before the first paint. The larger sizes come from the icon theme.
QIcon fromRawPixels();

} // namespace WindowIcon

#endif
