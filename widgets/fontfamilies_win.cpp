#include "fontfamilies.h"

namespace FontFamilies {

// Windows has the design's own faces, the Japanese ones under their English names too (Qt knows
// both whatever the system's language). Where one is missing (a Windows without the Japanese
// fonts, or Wine) the metric-compatible faces stand in, as on Linux, and then Windows' own.
QStringList forDesign(const QString &design)
{
    static const QStringList japanese = {QStringLiteral("Meiryo"), QStringLiteral("Yu Gothic")};
    if (design == QLatin1String("Times New Roman"))
        return {design, QStringLiteral("Liberation Serif"), QStringLiteral("Tahoma")};
    if (design == QLatin1String("Verdana"))
        return {design, QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")};
    if (design == QStringLiteral("ＭＳ ゴシック"))
        return QStringList{design, QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic")}
        + japanese;
    if (design == QStringLiteral("ＭＳ Ｐゴシック"))
        return QStringList{design, QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")}
        + japanese;
    if (design == QLatin1String("MS UI Gothic"))
        return QStringList{design, QStringLiteral("IPAPGothic")} + japanese;
    return {};
}

} // namespace FontFamilies
