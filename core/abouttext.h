#ifndef ABOUTTEXT_H
#define ABOUTTEXT_H

#include <QString>
#include <QStringList>

// The About window's text.
namespace AboutText {

QStringList lines();

// The lines as the About window shows them, each ended by a line break but the last.
QString text();

} // namespace AboutText

#endif
