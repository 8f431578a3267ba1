#include "fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>

namespace Fonts {

namespace {

// The design's face, then the faces Debian has for it, best first; the CJK faces come after them
// as a fallback that still shows Japanese text, and last what a Windows without the design's
// faces (or Wine) has. Windows knows the Japanese faces under their English names too.
QStringList candidates(Face face)
{
    switch (face) {
    case Face::Interface:
        return {QStringLiteral("MS UI Gothic"),     QStringLiteral("IPAPGothic"),
                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                QStringLiteral("TakaoPGothic"),     QStringLiteral("Meiryo"),
                QStringLiteral("Yu Gothic")};
    case Face::SoundSwitch:
        return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                QStringLiteral("IPAGothic"),     QStringLiteral("Noto Sans Mono CJK JP"),
                QStringLiteral("VL Gothic"),     QStringLiteral("TakaoGothic"),
                QStringLiteral("Meiryo"),        QStringLiteral("Yu Gothic")};
    case Face::Numbers:
        return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                QStringLiteral("Tinos"), QStringLiteral("DejaVu Serif"), QStringLiteral("Tahoma")};
    case Face::Commands:
        return {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                QStringLiteral("Liberation Sans"), QStringLiteral("Tahoma")};
    }
    return {};
}

// The candidates less the design's face where the system lacks it: a name tried that is not
// there costs a fallback query to fontconfig, and the faces after it look the same. The
// system's list of families is read once (hasFamily() would ask fontconfig for each name).
QStringList families(Face face)
{
    static const QStringList present = QFontDatabase::families();
    QStringList result = candidates(face);
    if (!present.contains(result.first()))
        result.removeFirst();
    return result;
}

} // namespace

QFont design(Face face, qreal points, bool bold)
{
    QFont font;
    // The real list rather than substitutions for the design's names: those are looked up
    // first, at the cost of a fontconfig query each, and then each substitute again.
    font.setFamilies(families(face));
    font.setPointSizeF(points);
    font.setBold(bold);
    // Light hinting runs FreeType's auto-hinter, which reads through much of a CJK face to
    // measure it: 2 MB of memory and milliseconds at start. These faces look as good unhinted.
    if (face == Face::Interface || face == Face::SoundSwitch)
        font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

constexpr qreal Step = 0.5;
constexpr qreal Smallest = 5;

} // namespace

QFont fitted(const QFont &font, const QStringList &texts, qreal width)
{
    if (texts.isEmpty())
        return font;
    const auto widest = [&](const QFont &candidate) {
        const QFontMetricsF metrics(candidate);
        qreal result = 0;
        for (const QString &text : texts)
            result = std::max(result, metrics.horizontalAdvance(text));
        return result;
    };
    QFont result = font;
    while (widest(result) > width && result.pointSizeF() - Step >= Smallest)
        result.setPointSizeF(result.pointSizeF() - Step);
    return result;
}

void fitControl(QWidget *control, int width)
{
    while (control->sizeHint().width() > width && control->font().pointSizeF() - Step >= Smallest) {
        QFont smaller = control->font();
        smaller.setPointSizeF(smaller.pointSizeF() - Step);
        control->setFont(smaller);
    }
}

} // namespace Fonts
