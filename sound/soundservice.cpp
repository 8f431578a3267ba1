#include "soundservice.h"

#include "systemoutput.h"
#include "systemsound.h"

#include <condition_variable>
#include <deque>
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
    struct Request
    {
        std::string fileName;
        bool stop = false;
        std::chrono::steady_clock::time_point due;
        bool prepare = false;
    };

    std::mutex mutex;
    std::condition_variable playWake;
    std::condition_variable loadWake;
    std::condition_variable readyWake;
    bool quit = false;
    std::deque<Request> requests; // in the order made; a stop drops those before it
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

void SoundService::playAt(const std::string &fileName, std::chrono::steady_clock::time_point due)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requests.push_back(State::Request{fileName, false, due});
    }
    m_state->playWake.notify_one();
}

void SoundService::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requests.clear();
        m_state->requests.push_back(State::Request{{}, true, {}});
    }
    m_state->playWake.notify_one();
}

void SoundService::prepare()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requests.push_back(State::Request{{}, false, {}, true});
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
    std::deque<State::Request> requests;
    std::vector<std::shared_ptr<const SoundFile::Samples>> sounds;
    {
        std::unique_lock lock(state.mutex);
        state.playWake.wait(lock, [&] { return state.quit || !state.requests.empty(); });
        if (state.quit)
            return false;
        requests.swap(state.requests);
        for (const State::Request &request : requests) {
            sounds.emplace_back();
            if (request.stop || request.prepare)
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
        if (requests[i].stop)
            state.output->stop();
        else if (requests[i].prepare)
            state.output->prepare();
        else if (sounds[i] || state.alert)
            state.output->play(sounds[i] ? sounds[i] : state.alert, requests[i].due);
    }
    return true;
}

void SoundService::loadLoop(std::shared_ptr<State> state)
{
    for (;;) {
        std::string name;
        {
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
                SoundFile::Loaded loaded = SoundFile::load(name);
                if (!loaded.samples.empty())
                    samples = std::make_shared<const SoundFile::Samples>(std::move(loaded.samples));
            }
        } catch (...) {
            // Out of memory or anything else: the alert plays in the file's place.
            samples.reset();
        }
        {
            std::lock_guard lock(state->mutex);
            state->readyName.swap(name); // cannot throw
            state->ready = true;
            state->readySamples = std::move(samples);
        }
        state->readyWake.notify_one();
    }
}
