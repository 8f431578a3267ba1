/*
 * Formats numbers in decimal, zero-padded to at least two digits.
 */
#include "numbertext.h"

namespace NumberText {

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace NumberText
