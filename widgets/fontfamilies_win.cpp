#include "fontfamilies.h"

namespace FontFamilies {

// Windows has the design's own faces; the Japanese ones under their English names too, which
// Qt knows whatever the system's language. Meiryo and Yu Gothic show Japanese text where the MS
// faces are not installed, Tahoma the Latin text (Wine has it).
QStringList forDesign(const QString &design)
{
    static const QStringList japanese
        = {QStringLiteral("Meiryo"), QStringLiteral("Yu Gothic"), QStringLiteral("Tahoma")};
    QStringList result;
    if (design == QLatin1String("Times New Roman"))
        result = {design, QStringLiteral("Tahoma")};
    else if (design == QLatin1String("Verdana"))
        result = {design, QStringLiteral("Tahoma")};
    else if (design == QStringLiteral("ＭＳ ゴシック"))
        result = QStringList{design, QStringLiteral("MS Gothic")} + japanese;
    else if (design == QStringLiteral("ＭＳ Ｐゴシック"))
        result = QStringList{design, QStringLiteral("MS PGothic")} + japanese;
    else if (design == QLatin1String("MS UI Gothic"))
        result = QStringList{design} + japanese;
    return result;
}

} // namespace FontFamilies
