#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace Fonts {

void installSubstitutes()
{
    static const bool installed = [] {
        // The CJK faces come last as a fallback that still shows Japanese text.
        const QStringList gothic
            = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
               QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")};
        const QStringList proportionalGothic
            = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
               QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                                    QStringLiteral("DejaVu Serif")});
        QFont::insertSubstitutions(
            QStringLiteral("Verdana"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), proportionalGothic);
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
        QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), proportionalGothic);
        return true;
    }();
    Q_UNUSED(installed);
}

QFont design(const QString &family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Light hinting runs FreeType's auto-hinter, which reads through much of a CJK face to
    // measure it: 2 MB of memory and milliseconds at start. These faces look as good unhinted.
    if (family.contains(QLatin1String("Gothic")) || family.contains(QStringLiteral("ゴシック")))
        font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace Fonts
