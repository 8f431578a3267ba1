#include "fonts.h"

#include "fontfamilies.h"

#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>

namespace Fonts {

QFont design(const QString &family, qreal points, bool bold)
{
    QFont font;
    // The real list rather than substitutions for the design's names: those are looked up
    // first, at the cost of a fontconfig query each, and then each substitute again.
    font.setFamilies(FontFamilies::forDesign(family));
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
