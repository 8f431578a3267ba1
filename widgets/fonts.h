#ifndef FONTS_H
#define FONTS_H

#include <QFont>
#include <QStringList>

class QWidget;

// The font faces the windows are designed with, and the faces this system has for them.
namespace Fonts {

// The design's faces, by what each is for.
enum class Face {
    Interface, // the windows' own text and the bands: "MS UI Gothic"
    SoundSwitch, // SOUND, in a Gothic face with narrow Latin letters: "ＭＳ ゴシック"
    Numbers, // the board and the result line: "Times New Roman"
    Commands, // the buttons: "Verdana"
};

// A face of the design at a size in points and a weight: the design's own face where the
// system has it, and after it the faces Linux systems have that look the same.
QFont design(Face face, qreal points, bool bold = false);

// The font, made smaller half a point at a time until every text fits the width: a fallback
// face can be wider than the one the design measured. The font itself where the texts fit.
QFont fitted(const QFont &font, const QStringList &texts, qreal width);

// The control's font made smaller the same way until its size hint is at most the width.
void fitControl(QWidget *control, int width);

} // namespace Fonts

#endif
