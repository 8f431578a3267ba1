#ifndef LINEEND_H
#define LINEEND_H

#include <QStringView>

// The platform's line ending: the programs a text is pasted into split its lines at it.
namespace LineEnd {

QStringView text();

} // namespace LineEnd

#endif
