/*
 * Builds the About wording as a list of lines, from which text() derives the single string, so
 * both forms share one source.
 */
#include "abouttext.h"

namespace AboutText {

QStringList lines()
{
    // Each QString() entry becomes a blank line once text() joins the list.
    return {
        QStringLiteral("タマカズ Ver1.0(Tamakazu)"),
        QString(),
        QStringLiteral("ダウンロード有難う御座います。"),
        QStringLiteral("本ソフトは乱数により手軽にロト６の予想をするソフトです。"),
        QStringLiteral(
            "使用に際しての制限等はありませんが、以下の注意事項を承認した上で御使用ください。"),
        QString(),
        QStringLiteral("<注意事項>"),
        QStringLiteral("・本ソフトは当選を約束するものではありません。"),
        QStringLiteral(
            "・本ソフトの使用により御パソコンに障害が発生しても一切の責任は負いません。"),
        QString(),
        QStringLiteral("Copyright (C) 白樫のソフト"),
        QStringLiteral("https://tamakazu.example.org/"),
    };
}

QString text()
{
    return lines().join(QLatin1Char('\n'));
}

} // namespace AboutText
