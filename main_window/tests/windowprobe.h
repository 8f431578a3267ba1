#ifndef WINDOWPROBE_H
#define WINDOWPROBE_H

#include "fakesound.h"
#include "mainwindow.h"
#include "precisetimer.h"
#include "sweep.h"

#include <QLabel>

// What the tests look at in the main window, found by the object names its controls have, and
// the stand-ins they build it with.
namespace WindowProbe {

// The sound they are built with.
using FakeSound = ::FakeSound;

template<class Control = QWidget> Control *control(const QObject &window, const QString &name)
{
    return window.findChild<Control *>(name);
}

// The board's cell of index i, the number i + 1.
inline QLabel *cell(const QObject &window, int i)
{
    return control<QLabel>(window, QStringLiteral("number(%1)").arg(i));
}

inline QColor colour(const QObject &window, int i)
{
    return cell(window, i)->palette().color(QPalette::WindowText);
}

inline QLabel *resultLine(const QObject &window)
{
    return control<QLabel>(window, QStringLiteral("Label2"));
}

inline PreciseTimer *timer(const QObject &window)
{
    return control<PreciseTimer>(window, QStringLiteral("Timer1"));
}

// The timer's ticks handed to the window at once, as the timer would at its pace.
inline void tick(MainWindow &window, int times = 1)
{
    for (int i = 0; i < times; ++i)
        emit timer(window)->tick();
}

// A whole sweep after START: every cell, then the step that shows the result.
inline void sweep(MainWindow &window)
{
    tick(window, Sweep::Steps);
}

} // namespace WindowProbe

#endif
