/*
 * Gives CR LF as a view of a literal, so nothing needs freeing.
 */
#include "lineend.h"

QStringView LineEnd::text()
{
    return u"\r\n";
}
