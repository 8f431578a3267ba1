#ifndef SWEEPPLAYER_H
#define SWEEPPLAYER_H

#include "draw.h"
#include "sweep.h"

#include <QObject>

class PreciseTimer;
class QTimer;
class SoundPlayer;

// Runs a sweep in time with its sound: starts it once its first tick can be heard with its
// first step, takes a step at each of the timer's ticks, and asks the sound for each step's
// tick once, as far ahead as the sound needs. It draws nothing: it says what each step changes.
class SweepPlayer : public QObject
{
    Q_OBJECT

public:
    explicit SweepPlayer(SoundPlayer &sound, QObject *parent = nullptr);
    ~SweepPlayer() override;

    const Sweep &sweep() const { return m_sweep; }
    // A new sweep over the numbers drawn; its steps start as soon as the sound allows.
    void start(const Draw::Numbers &drawn);
    // SOUND switched, mid-sweep too: the ticks from the next step on are asked for, or taken
    // back.
    void setSoundOn(bool on);

signals:
    // Each step as it is taken, the last one too; then the end.
    void stepped(const Sweep::Step &step);
    void ended();

private:
    void soundReady();
    void endWait();
    void beginSteps();
    void step();
    void askTicks();

    SoundPlayer &m_sound;
    Sweep m_sweep;
    bool m_soundOn = true;
    int m_askedUpTo = 0; // the first step whose tick is not asked for yet
    PreciseTimer *m_stepTimer = nullptr;
    QTimer *m_soundWait = nullptr; // while a sweep waits for the sound, at most MostSoundWait
};

#endif
