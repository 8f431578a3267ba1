/*
 * Hands sound requests from the callers to one worker thread through a single slot guarded by
 * m_mutex. run() empties the slot and lets serve() act on it after the lock is released, so
 * connecting and decoding never block play() or stop(). serve() gets its samples from
 * samplesFor(), which keeps the last decoding.
 */
#include "soundservice.h"

namespace {
constexpr auto ReconnectPause = std::chrono::seconds(2);
}

SoundService &SoundService::instance()
{
    static SoundService service;
    return service;
}

// m_worker is declared last in the class, so the other members are built before run() uses them.
SoundService::SoundService()
    : m_alert(std::make_shared<const SoundFile::Samples>(SoundFile::alert()))
    , m_worker(&SoundService::run, this)
{
}

SoundService::~SoundService()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void SoundService::play(const std::string &fileName, bool fallback)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the newest request matters: a new sound cuts off the one before anyway.
        m_request = Request{fileName, fallback, false, std::chrono::steady_clock::now()};
    }
    m_wake.notify_one();
}

void SoundService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_request = Request{{}, false, true, std::chrono::steady_clock::now()};
    }
    m_wake.notify_one();
}

void SoundService::run()
{
    // Connecting here keeps the window's start free of it.
    m_output.open();
    m_lastConnect = std::chrono::steady_clock::now();
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_request; });
            // Quitting wins over a request still in the slot, which is then dropped.
            if (m_quit)
                return;
            request = std::move(*m_request);
            // A moved-from optional still holds a value: without the reset the next wait would
            // return at once.
            m_request.reset();
        }
        serve(request);
    }
}

void SoundService::serve(const Request &request)
{
    if (request.stop) {
        m_output.stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Retries come only with a request: after an attempt at 10 s, one at 11.5 s does not
    // reconnect, one at 12 s does.
    if (m_output.failed() && now - m_lastConnect >= ReconnectPause) {
        m_output.open();
        m_lastConnect = now;
    }
    auto samples = samplesFor(request.fileName);
    if (!samples && request.fallback)
        samples = m_alert;
    if (samples)
        m_output.play(std::move(samples), request.askedAt);
}

std::shared_ptr<const SoundFile::Samples> SoundService::samplesFor(const std::string &fileName)
{
    const auto identity = SoundFile::identify(fileName);
    if (!identity)
        return nullptr;
    if (m_cached && fileName == m_cachedName && *identity == m_cachedIdentity)
        return m_cached->empty() ? nullptr : m_cached;

    SoundFile::Loaded loaded = SoundFile::load(fileName);
    m_cachedName = fileName;
    // Taken from the load, not from the check above, as the file may change in between.
    m_cachedIdentity = loaded.identity;
    // A file that cannot be played is remembered too, so it is not decoded again every tick.
    m_cached = std::make_shared<const SoundFile::Samples>(std::move(loaded.samples));
    return m_cached->empty() ? nullptr : m_cached;
}
