#include "soundservice.h"

#include "systemoutput.h"
#include "systemsound.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr auto ReconnectPause = std::chrono::seconds(2);
constexpr auto FirstDecodingWait = std::chrono::milliseconds(20);

} // namespace

// Shared by the service and its two threads; the last of them to go frees it.
struct SoundService::State
{
    std::mutex mutex;
    std::condition_variable playWake;
    std::condition_variable loadWake;
    std::condition_variable readyWake;
    bool quit = false;
    std::vector<SoundRequest> requests; // in the order made
    std::optional<std::string> toCheck;
    // The newest decoding: the file's name, its samples (null when it cannot be played).
    std::string readyName;
    bool ready = false;
    std::shared_ptr<const SoundFile::Samples> readySamples;

    // Player thread only.
    std::unique_ptr<Output> output;
    std::shared_ptr<const SoundFile::Samples> alert;
    std::chrono::steady_clock::time_point lastConnect;
    std::string waitedFor;

    // Loader thread only.
    std::string loadedName;
    std::optional<SoundFile::Identity> loadedIdentity;
};

SoundService::SoundService() : SoundService(SystemOutput::make()) { }

SoundService::SoundService(std::unique_ptr<Output> output) : m_state(std::make_shared<State>())
{
    m_state->output = std::move(output);
    SoundFile::Samples system = SystemSound::defaultSound();
    m_state->alert = std::make_shared<const SoundFile::Samples>(system.empty() ? SoundFile::alert()
                                                                               : std::move(system));
    try {
        std::thread(&SoundService::playLoop, m_state).detach();
        std::thread(&SoundService::loadLoop, m_state).detach();
    } catch (const std::exception &) {
        // Without threads the program goes on silently.
    }
}

SoundService::~SoundService()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->playWake.notify_one();
    m_state->loadWake.notify_one();
}

void SoundService::ask(SoundRequest request)
{
    // The caller's one lock on a tick's way: the output's own may be held up by the sound
    // server, so the player thread takes it.
    {
        std::lock_guard lock(m_state->mutex);
        SoundRequest::queue(m_state->requests, std::move(request));
    }
    m_state->playWake.notify_one();
}

std::optional<std::chrono::nanoseconds> SoundService::lead() const
{
    if (!m_state->output)
        return std::chrono::nanoseconds{};
    return m_state->output->lead();
}

void SoundService::setReadyCallback(std::function<void()> ready)
{
    if (m_state->output)
        m_state->output->setReadyCallback(std::move(ready));
    else
        SoundPlayer::setReadyCallback(std::move(ready));
}

void SoundService::playLoop(std::shared_ptr<State> state)
{
    // Connecting here keeps the window's start free of it.
    state->output->open();
    state->lastConnect = std::chrono::steady_clock::now();
    for (;;) {
        try {
            if (!playNext(*state))
                return;
        } catch (...) {
            // Out of memory, say: this request is dropped, the next one plays.
        }
    }
}

bool SoundService::playNext(State &state)
{
    std::vector<SoundRequest> requests;
    std::vector<std::shared_ptr<const SoundFile::Samples>> sounds;
    {
        // All the requests since the last, in one taking of the lock.
        std::unique_lock lock(state.mutex);
        state.playWake.wait(lock, [&] { return state.quit || !state.requests.empty(); });
        if (state.quit)
            return false;
        requests.swap(state.requests);
        for (const SoundRequest &request : requests) {
            sounds.emplace_back();
            if (request.kind != SoundRequest::Kind::Play)
                continue;
            state.toCheck = request.fileName;
            state.loadWake.notify_one();
            // The first request for a file waits a moment for its first decoding, so that a
            // file that reads quickly plays from the first tick on; the sound keeps its due
            // time.
            if (state.waitedFor != request.fileName) {
                state.waitedFor = request.fileName;
                state.readyWake.wait_for(lock, FirstDecodingWait, [&] {
                    return state.ready && state.readyName == request.fileName;
                });
            }
            if (state.ready && state.readyName == request.fileName)
                sounds.back() = state.readySamples;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (state.output->failed() && now - state.lastConnect >= ReconnectPause) {
        state.output->open();
        state.lastConnect = now;
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        switch (requests[i].kind) {
        case SoundRequest::Kind::Play:
            if (sounds[i] || state.alert)
                state.output->play(sounds[i] ? sounds[i] : state.alert, requests[i].due);
            break;
        case SoundRequest::Kind::Stop:
            state.output->stop();
            break;
        case SoundRequest::Kind::Prepare:
            state.output->prepare();
            break;
        }
    }
    return true;
}

void SoundService::loadLoop(std::shared_ptr<State> state)
{
    for (;;) {
        std::string name;
        {
            // A tick wakes the file check, which looks at the file again (a stat), off the player
            // thread: a changed file plays from its next tick, and a hung disk holds up no tick.
            std::unique_lock lock(state->mutex);
            state->loadWake.wait(lock, [&] { return state->quit || state->toCheck; });
            if (state->quit)
                return;
            name = std::move(*state->toCheck);
            state->toCheck.reset();
        }
        std::shared_ptr<const SoundFile::Samples> samples;
        try {
            const auto identity = SoundFile::identify(name);
            if (name == state->loadedName && identity == state->loadedIdentity)
                continue;
            // Set first, so that a decoding that fails is not tried again until the file changes.
            state->loadedName = name;
            state->loadedIdentity = identity;
            if (identity) {
                SoundFile::Samples loaded = SoundFile::load(name);
                if (!loaded.empty())
                    samples = std::make_shared<const SoundFile::Samples>(std::move(loaded));
            }
        } catch (...) {
            // Out of memory or anything else: the alert plays in the file's place.
            samples.reset();
        }
        {
            // The decoding handed over; the player takes it at its next request.
            std::lock_guard lock(state->mutex);
            state->readyName.swap(name); // cannot throw
            state->ready = true;
            state->readySamples = std::move(samples);
        }
        state->readyWake.notify_one();
    }
}
