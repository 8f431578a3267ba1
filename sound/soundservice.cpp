#include "soundservice.h"

#include "systemoutput.h"
#include "systemsound.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr auto ReconnectPause = std::chrono::seconds(2);
constexpr auto FirstDecodingWait = std::chrono::milliseconds(20);

class ServerOutput : public SoundService::Output
{
public:
    void open() override { m_output.open(); }
    void play(std::shared_ptr<const SoundFile::Samples> sound,
              std::chrono::steady_clock::time_point due) override
    {
        m_output.play(std::move(sound), due);
    }
    void stop() override { m_output.stop(); }
    bool failed() const override { return m_output.failed(); }

private:
    SystemOutput m_output;
};

} // namespace

// Shared by the service and its two threads; the last of them to go frees it.
struct SoundService::State
{
    struct Request
    {
        std::string fileName;
        bool stop = false;
        std::chrono::steady_clock::time_point due;
    };

    std::mutex mutex;
    std::condition_variable playWake;
    std::condition_variable loadWake;
    std::condition_variable readyWake;
    bool quit = false;
    std::optional<Request> request;
    std::optional<std::string> toCheck;
    // The newest decoding, null when the file cannot be played.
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

SoundService::SoundService() : SoundService(std::make_unique<ServerOutput>()) { }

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
        // Only the newest request matters: a new sound cuts off the one before anyway, and
        // the player never waits on anything but the output.
        m_state->request = State::Request{fileName, false, due};
    }
    m_state->playWake.notify_one();
}

void SoundService::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->request = State::Request{{}, true, {}};
    }
    m_state->playWake.notify_one();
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
    State::Request request;
    std::shared_ptr<const SoundFile::Samples> samples;
    {
        std::unique_lock lock(state.mutex);
        state.playWake.wait(lock, [&] { return state.quit || state.request; });
        if (state.quit)
            return false;
        request = std::move(*state.request);
        state.request.reset();
        if (request.stop) {
            lock.unlock();
            state.output->stop();
            return true;
        }
        state.toCheck = request.fileName;
        state.loadWake.notify_one();
        // The first request for a file waits a moment for its first decoding, so that a file
        // that reads quickly plays from the first tick on; the sound keeps its due time.
        if (state.waitedFor != request.fileName) {
            state.waitedFor = request.fileName;
            state.readyWake.wait_for(lock, FirstDecodingWait, [&] {
                return state.ready && state.readyName == request.fileName;
            });
        }
        if (state.ready && state.readyName == request.fileName)
            samples = state.readySamples;
    }
    const auto now = std::chrono::steady_clock::now();
    if (state.output->failed() && now - state.lastConnect >= ReconnectPause) {
        state.output->open();
        state.lastConnect = now;
    }
    if (!samples)
        samples = state.alert;
    if (samples)
        state.output->play(std::move(samples), request.due);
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
