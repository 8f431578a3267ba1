#ifndef FONTFAMILIES_H
#define FONTFAMILIES_H

#include <QStringList>

// The installed faces that stand for each face of the design, best first: the platform's own.
namespace FontFamilies {

QStringList forDesign(const QString &design);

} // namespace FontFamilies

#endif
