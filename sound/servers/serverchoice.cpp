#include "serverchoice.h"

#include "pipewireoutput.h"
#include "pulseoutput.h"

namespace {

// The daemon answers within a few milliseconds; a hung one is not waited for long.
constexpr auto AnswerWait = std::chrono::milliseconds(500);

} // namespace

ServerChoice::ServerChoice() = default;

ServerChoice::~ServerChoice() = default;

void ServerChoice::open()
{
    if (!m_pipeWireRefused && PipeWireOutput::daemonThere()) {
        if (!m_pipeWire)
            m_pipeWire = std::make_unique<PipeWireOutput>();
        m_pipeWire->open();
        if (m_pipeWire->servesSound(AnswerWait)) {
            choose(m_pipeWire.get());
            return;
        }
    }
    choosePulse();
}

void ServerChoice::choosePulse()
{
    if (!m_pulse)
        m_pulse = std::make_unique<PulseOutput>();
    m_pulse->open();
    choose(m_pulse.get());
    // Its thread and descriptors are not kept while PulseAudio plays; a later open() asks
    // again, unless it refused a stream it had taken.
    std::lock_guard lock(m_mutex);
    m_pipeWire.reset();
}

void ServerChoice::choose(SoundService::Output *output)
{
    std::lock_guard lock(m_mutex);
    SoundService::Output *was = m_chosen.exchange(output);
    if (was && was != output)
        was->setReadyCallback({});
    output->setReadyCallback(m_ready);
}

SoundService::Output &ServerChoice::chosen()
{
    // Refused after all: from now on through PulseAudio's protocol, which PipeWire serves too.
    if (m_pipeWire && m_chosen.load() == m_pipeWire.get() && m_pipeWire->refused()) {
        m_pipeWireRefused = true;
        choosePulse();
    }
    return *m_chosen.load();
}

bool ServerChoice::failed() const
{
    SoundService::Output *output = m_chosen.load();
    return !output || output->failed();
}

void ServerChoice::play(std::shared_ptr<const SoundFile::Samples> sound,
                        std::chrono::steady_clock::time_point due)
{
    chosen().play(std::move(sound), due);
}

void ServerChoice::stop()
{
    chosen().stop();
}

void ServerChoice::prepare()
{
    chosen().prepare();
}

std::optional<std::chrono::nanoseconds> ServerChoice::lead() const
{
    // Under the lock: the player thread may be letting go of the output it replaces.
    std::lock_guard lock(m_mutex);
    SoundService::Output *output = m_chosen.load();
    return output ? output->lead() : std::nullopt;
}

void ServerChoice::setReadyCallback(std::function<void()> ready)
{
    std::lock_guard lock(m_mutex);
    m_ready = ready;
    if (SoundService::Output *output = m_chosen.load())
        output->setReadyCallback(std::move(ready));
}
