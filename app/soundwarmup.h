#ifndef SOUNDWARMUP_H
#define SOUNDWARMUP_H

#include <QAccessible>
#include <QObject>

class TickSound;

// Starts loading the sound, off the GUI thread, at the first key or mouse button pressed, or
// when a screen reader attaches (it can press START with no key or button of this program's):
// the window shows without the sound, which stays out of memory until it may be wanted, and
// START plays its first tick 50 ms after the press, while loading takes a few milliseconds.
class SoundWarmUp : public QObject, public QAccessible::ActivationObserver
{
public:
    explicit SoundWarmUp(TickSound &sound, QObject *parent = nullptr);
    ~SoundWarmUp() override;

    void accessibilityActiveChanged(bool active) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TickSound &m_sound;
};

#endif
