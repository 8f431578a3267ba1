#ifndef NUMBERTEXT_H
#define NUMBERTEXT_H

#include <QString>

// The texts in which numbers reach the screen and the hidden fields.
namespace NumberText {

// A small integer in signed form: a space where a minus sign would stand, then the digits.
QString signedForm(int value);

// A board number 1 to 43 as exactly two digits, "01" to "43".
QString twoDigits(int number);

// The integer a decimal text holds; spaces around the digits are ignored, no digits give 0.
int toInteger(const QString &text);

} // namespace NumberText

#endif
