#ifndef ABOUTTEXT_H
#define ABOUTTEXT_H

#include <QString>
#include <QStringList>

// The About window's text.
namespace AboutText {

QStringList lines();

// The lines joined by a lone carriage return, as the About label holds them.
QString caption();

} // namespace AboutText

#endif
