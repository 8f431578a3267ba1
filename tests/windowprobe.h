#ifndef WINDOWPROBE_H
#define WINDOWPROBE_H

#include "core/draw.h"
#include "main_window/topform.h"
#include "platform/mod1.h"
#include "platform/timer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>

// What the tests look at in the main window, found by the names the design gives its controls,
// and the stand-ins they build it with.
namespace WindowProbe {

// A sound call that plays nothing.
inline Mod1::PlaySoundFunction silence()
{
    return [](const char *, void *, unsigned) { return 1; };
}

// The sound call's stand-in: plays nothing, answers success, and records each call with the time
// it came, from the clock's start.
class FakeSound
{
public:
    struct Call
    {
        QByteArray name;
        unsigned flags;
        double ms;
    };

    FakeSound() { clock.start(); }
    Mod1::PlaySoundFunction function()
    {
        return [this](const char *name, void *, unsigned flags) {
            calls.append({QByteArray(name), flags, clock.nsecsElapsed() / 1e6});
            return 1;
        };
    }

    QElapsedTimer clock;
    QList<Call> calls;
};

// The timer's ticks handed to the window at once, as the timer would at its pace.
inline void tick(topform &window, int times = 1)
{
    for (int i = 0; i < times; ++i)
        window.Timer1_Timer();
}

// A whole sweep after START: every cell, then the tick that shows the result.
inline void sweep(topform &window)
{
    tick(window, Draw::SweepTicks);
}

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

inline Timer *timer(const QObject &window)
{
    return control<Timer>(window, QStringLiteral("Timer1"));
}

} // namespace WindowProbe

#endif
