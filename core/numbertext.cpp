/*
 * Formats board numbers for display with leading zeros: 7 becomes "07", so six numbers make a line
 * of 22 characters.
 */
#include "numbertext.h"

#include <QStringList>

namespace NumberText {

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString result(const Draw::Numbers &ascending)
{
    QStringList texts;
    for (short number : ascending)
        texts.append(twoDigits(number));
    return texts.join(QStringLiteral("  "));
}

} // namespace NumberText
