#include "fonts.h"

#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>

namespace Fonts {

namespace {

// The faces Debian has for each face of the design, best first; the CJK faces come last as a
// fallback that still shows Japanese text. Not the design's own name: each name tried that is
// not there costs a fallback query to fontconfig, and the metric-compatible faces look the same.
QStringList families(const QString &design)
{
    static const QStringList gothic
        = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
           QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")};
    static const QStringList proportionalGothic
        = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
           QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
    static const QStringList serif = {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                                      QStringLiteral("DejaVu Serif")};
    static const QStringList sans
        = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    QStringList result;
    if (design == QLatin1String("Times New Roman"))
        result += serif;
    else if (design == QLatin1String("Verdana"))
        result += sans;
    else if (design == QStringLiteral("ＭＳ ゴシック"))
        result += gothic;
    else if (design == QLatin1String("MS UI Gothic") || design == QStringLiteral("ＭＳ Ｐゴシック"))
        result += proportionalGothic;
    return result;
}

} // namespace

QFont design(const QString &family, qreal points, bool bold)
{
    QFont font;
    // The real list rather than substitutions for the design's names: those are looked up
    // first, at the cost of a fontconfig query each, and then each substitute again.
    font.setFamilies(families(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    // Light hinting runs FreeType's auto-hinter, which reads through much of a CJK face to
    // measure it: 2 MB of memory and milliseconds at start. These faces look as good unhinted.
    if (family.contains(QLatin1String("Gothic")) || family.contains(QStringLiteral("ゴシック")))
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
