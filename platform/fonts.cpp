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
        const QStringList uiGothic
            = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
               QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                                    QStringLiteral("DejaVu Serif")});
        QFont::insertSubstitutions(
            QStringLiteral("Verdana"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), uiGothic);
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Fonts
