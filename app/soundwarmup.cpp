/*
 * Two paths lead to the load: an event filter on the whole application, which takes itself off at
 * the first press, and an accessibility observer, kept until destruction; m_sound.load() can
 * therefore be called more than once.
 */
#include "soundwarmup.h"

#include "ticksound.h"

#include <QCoreApplication>
#include <QEvent>

SoundWarmUp::SoundWarmUp(TickSound &sound, QObject *parent) : QObject(parent), m_sound(sound)
{
    QCoreApplication::instance()->installEventFilter(this);
    QAccessible::installActivationObserver(this);
    // The observer hears only of later changes.
    if (QAccessible::isActive())
        m_sound.load();
}

SoundWarmUp::~SoundWarmUp()
{
    QAccessible::removeActivationObserver(this);
}

void SoundWarmUp::accessibilityActiveChanged(bool active)
{
    if (active)
        m_sound.load();
}

bool SoundWarmUp::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress
        || type == QEvent::TouchBegin) {
        m_sound.load();
        QCoreApplication::instance()->removeEventFilter(this);
    }
    return false;
}
