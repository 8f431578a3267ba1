#ifndef ENDINGS_H
#define ENDINGS_H

#include <QMetaType>

#include <functional>

class RunningProgram;

// The ways a user tells the running program to end, as the rows of a test's table: the Linux
// program's lifecycle test and the end-to-end test of the Windows one take the same rows.
class Endings
{
public:
    using Ending = std::function<void(RunningProgram &)>;

    // A column "ending" and a row for each way.
    static void addRows();
};

Q_DECLARE_METATYPE(Endings::Ending)

#endif
