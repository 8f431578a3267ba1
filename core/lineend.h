#ifndef LINEEND_H
#define LINEEND_H

#include <QStringView>

// The platform's line ending, which the programs text is pasted into split it at.
namespace LineEnd {

QStringView text();

} // namespace LineEnd

#endif
