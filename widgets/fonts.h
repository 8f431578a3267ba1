#ifndef FONTS_H
#define FONTS_H

#include <QFont>
#include <QStringList>

class QWidget;

// Maps the font faces the windows are designed with to faces that Linux systems have.
namespace Fonts {

// A face as the windows are designed with it (family, size in points, weight), with the
// families this system has for it.
QFont design(const QString &family, qreal points, bool bold = false);

// The font, made smaller half a point at a time until every text fits the width: a fallback
// face can be wider than the one the design measured. The font itself where the texts fit.
QFont fitted(const QFont &font, const QStringList &texts, qreal width);

// The control's font made smaller the same way until its size hint is at most the width.
void fitControl(QWidget *control, int width);

} // namespace Fonts

#endif
