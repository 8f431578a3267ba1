#ifndef NUMBERTEXT_H
#define NUMBERTEXT_H

#include "draw.h"

#include <QString>

// The text in which a number of the board reaches the screen.
namespace NumberText {

// A board number 1 to 43 as exactly two digits, "01" to "43".
QString twoDigits(int number);

// Six numbers as the result line shows them: two digits each, two spaces apart.
QString result(const Draw::Numbers &ascending);

} // namespace NumberText

#endif
