#ifndef SOUNDWARMUP_H
#define SOUNDWARMUP_H

#include <QAccessible>
#include <QObject>

class SoundLoader;

// Brings the sound in, off the GUI thread, once the window has first painted (or at the first
// key or mouse button, or when a screen reader attaches, if sooner), and starts its stream once:
// the window shows without waiting for the sound, and by the first START the sound server's sink
// is at the stream's latency and the sound knows what the sink needs, so that START need not wait
// for it: the first tick comes with the first step, 50 ms after the press, or as much later as
// the sink's lead and a margin exceed that step (SweepPlayer).
class SoundWarmUp : public QObject, public QAccessible::ActivationObserver
{
public:
    explicit SoundWarmUp(SoundLoader &sound, QObject *parent = nullptr);
    ~SoundWarmUp() override;

    void accessibilityActiveChanged(bool active) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void warmUp();

    SoundLoader &m_sound;
    bool m_done = false;
};

#endif
