#include "numbertext.h"

namespace NumberText {

QString signedForm(int value)
{
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(value));
}

QString twoDigits(int number)
{
    const QString digits = signedForm(number).remove(QLatin1Char(' '));
    return number > 9 ? digits : QStringLiteral("0") + digits;
}

int toInteger(const QString &text)
{
    const QString s = QString(text).remove(QLatin1Char(' '));
    qsizetype i = 0;
    const bool negative = i < s.size() && s.at(i) == QLatin1Char('-');
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    int value = 0;
    for (; i < s.size() && s.at(i).isDigit() && value < 100000; ++i)
        value = value * 10 + s.at(i).digitValue();
    return negative ? -value : value;
}

} // namespace NumberText
