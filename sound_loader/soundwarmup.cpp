/*
 * Watches the application's events and the accessibility state, and has the sound prepared at the
 * first sign of use. Every trigger ends in warmUp(), where m_done lets only the first one through.
 */
#include "soundwarmup.h"

#include "soundloader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

SoundWarmUp::SoundWarmUp(SoundLoader &sound, QObject *parent) : QObject(parent), m_sound(sound)
{
    QCoreApplication::instance()->installEventFilter(this);
    QAccessible::installActivationObserver(this);
    // The observer hears of changes only, so accessibility that is already on is asked for here.
    if (QAccessible::isActive())
        warmUp();
}

SoundWarmUp::~SoundWarmUp()
{
    QAccessible::removeActivationObserver(this);
}

void SoundWarmUp::accessibilityActiveChanged(bool active)
{
    if (active)
        warmUp();
}

bool SoundWarmUp::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        warmUp();
        break;
    case QEvent::Paint:
        // Once this paint is done: the window's first picture does not wait for the sound.
        QTimer::singleShot(0, this, &SoundWarmUp::warmUp);
        QCoreApplication::instance()->removeEventFilter(this);
        break;
    default:
        break;
    }
    // False passes the event on to its receiver: the filter only watches.
    return false;
}

void SoundWarmUp::warmUp()
{
    if (m_done)
        return;
    m_done = true;
    QCoreApplication::instance()->removeEventFilter(this);
    m_sound.prepare();
}
