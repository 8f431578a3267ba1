/*
 * Ends the program by making the event loop return 0.
 */
#include "program.h"

#include <QCoreApplication>

namespace Program {

void end()
{
    QCoreApplication::exit(0);
}

} // namespace Program
