#include "sweepplayer.h"

#include "precisetimer.h"
#include "soundplayer.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr char TickFileName[] = "tamakazu.wav";
// From a step's due time to its picture on the X server: the handler's wake-up, the painting
// and the flush (about 1 ms on an idle machine, measured by the benchmark).
constexpr auto DrawTime = std::chrono::microseconds(900);
// Each tick is asked for this much before the sound's lead runs out, so that it is with the
// sound in time on a busy machine; and a sweep starts this much later than the lead needs.
constexpr auto AskMargin = std::chrono::milliseconds(25);
constexpr auto StartMargin = std::chrono::milliseconds(10);
// How long a sweep waits at most for a sound that cannot tell yet what it needs: a sink that
// wakes from suspend may first play out a block of its own, up to 2 s (PulseAudio's null sink).
constexpr auto MostSoundWait = std::chrono::milliseconds(2500);

} // namespace

SweepPlayer::SweepPlayer(SoundPlayer &sound, QObject *parent) : QObject(parent), m_sound(sound)
{
    m_stepTimer = new PreciseTimer(this);
    m_stepTimer->setObjectName(QStringLiteral("Timer1"));
    m_stepTimer->setInterval(int(Sweep::Interval.count()));
    connect(m_stepTimer, &PreciseTimer::tick, this, &SweepPlayer::step);
    m_soundWait = new QTimer(this);
    m_soundWait->setSingleShot(true);
    // Never sooner than the wait it allows, as a coarse timer may be.
    m_soundWait->setTimerType(Qt::PreciseTimer);
    m_soundWait->setInterval(MostSoundWait);
    connect(m_soundWait, &QTimer::timeout, this, &SweepPlayer::endWait);
}

SweepPlayer::~SweepPlayer()
{
    // Its call may come from the sound's thread until it is taken back.
    if (m_soundWait->isActive())
        m_sound.setReadyCallback({});
}

void SweepPlayer::start(const Draw::Numbers &drawn)
{
    m_sweep.start(drawn);
    m_askedUpTo = 0;
    // A sound that cannot tell yet what it needs (its first start, a new sink) is started
    // first, and the steps wait until it can.
    if (m_soundOn && !m_sound.lead()) {
        m_sound.setReadyCallback([this] {
            QMetaObject::invokeMethod(this, &SweepPlayer::soundReady, Qt::QueuedConnection);
        });
        m_sound.prepare();
        m_soundWait->start();
        return;
    }
    beginSteps();
}

void SweepPlayer::soundReady()
{
    // A lead that went unknown again on the way (a new sink) is waited for still.
    if (m_soundWait->isActive() && m_sound.lead())
        endWait();
}

void SweepPlayer::endWait()
{
    m_soundWait->stop();
    m_sound.setReadyCallback({});
    beginSteps();
}

void SweepPlayer::beginSteps()
{
    // Where the sound cannot be heard by the first step (the sink's latency, a stream that
    // takes long to start), the whole sweep starts later by what it needs: cell 01 lights as
    // its tick is heard. A sound still unknown after the wait gets no more.
    std::chrono::nanoseconds delay{};
    if (m_soundOn)
        delay = std::max(delay,
                         m_sound.lead().value_or(delay) + StartMargin - Sweep::Interval - DrawTime);
    m_stepTimer->startAfter(delay);
    if (m_soundOn)
        askTicks();
}

void SweepPlayer::step()
{
    if (!m_sweep.isRunning())
        return;
    const Sweep::Step step = m_sweep.advance();
    if (m_soundOn && !step.last)
        askTicks();
    emit stepped(step);
    if (step.last) {
        m_stepTimer->setEnabled(false);
        emit ended();
    }
}

void SweepPlayer::askTicks()
{
    // Each step's tick once, at least a step ahead, and as far ahead as the sink needs until
    // the next step asks again: the steps' times come from the timer's schedule, which a
    // stall moves on. A lead not known (a new sink mid-sweep) asks a step ahead.
    const int next = m_sweep.nextStep();
    m_askedUpTo = std::max(m_askedUpTo, next);
    const auto until
        = m_stepTimer->nextDue() + m_sound.lead().value_or(std::chrono::nanoseconds{}) + AskMargin;
    for (; m_askedUpTo < Sweep::Steps; ++m_askedUpTo) {
        const auto due = m_stepTimer->nextDue() + (m_askedUpTo - next) * Sweep::Interval + DrawTime;
        if (m_askedUpTo > next && due >= until)
            break;
        m_sound.playAt(TickFileName, due);
    }
}

void SweepPlayer::setSoundOn(bool on)
{
    m_soundOn = on;
    if (!m_sweep.isRunning())
        return;
    if (!on) {
        m_sound.stop();
        // Without sound there is nothing to wait for.
        if (m_soundWait->isActive())
            endWait();
        return;
    }
    m_askedUpTo = m_sweep.nextStep();
    askTicks();
}
