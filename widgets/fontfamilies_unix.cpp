#include "fontfamilies.h"

namespace FontFamilies {

// The faces Debian has for each face of the design, best first; the CJK faces come last as a
// fallback that still shows Japanese text. Not the design's own name: each name tried that is
// not there costs a fallback query to fontconfig, and the metric-compatible faces look the same.
QStringList forDesign(const QString &design)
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

} // namespace FontFamilies
