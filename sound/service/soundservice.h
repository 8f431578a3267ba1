#ifndef SOUNDSERVICE_H
#define SOUNDSERVICE_H

#include "soundfile.h"
#include "soundplayer.h"
#include "soundrequest.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Plays sound files asynchronously. A request returns at once and is handed at once, on a player
// thread, to the output, to be heard when it is due: the last sound that was ready for the file (or
// the alert sound while none is); a loader thread checks the file and decodes it again when it has
// changed. So a slow, hung, broken or huge file never holds up the caller or the ticks, and the
// service never holds up the program's end: its threads are left to finish on their own. The
// player thread stays because the first request for a file waits a moment for its decoding, and
// the output's lock is the sound server's: neither may hold up the window.
class SoundService : public SoundPlayer
{
public:
    // Where the sounds go: the sound server in the program, a recorder in tests.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void open() = 0;
        // Heard at due; a default time point for as soon as can be.
        virtual void play(std::shared_ptr<const SoundFile::Samples> sound,
                          std::chrono::steady_clock::time_point due)
            = 0;
        // Takes back the sounds not started by the first frame it can still change.
        virtual void stop() = 0;
        virtual bool failed() const = 0;
        virtual void prepare() { }
        // As SoundPlayer::lead() and setReadyCallback(); called from any thread. The callback
        // as given suits an output whose lead is known from the start.
        virtual std::optional<std::chrono::nanoseconds> lead() const = 0;
        virtual void setReadyCallback(std::function<void()> ready)
        {
            if (ready && lead())
                ready();
        }
    };

    // Connects to the sound server on the player thread as soon as it is made.
    SoundService();
    explicit SoundService(std::unique_ptr<Output> output);
    // Returns at once, even while a file is still being read.
    ~SoundService() override;
    SoundService(const SoundService &) = delete;
    SoundService &operator=(const SoundService &) = delete;

    void ask(SoundRequest request) override;
    std::optional<std::chrono::nanoseconds> lead() const override;
    void setReadyCallback(std::function<void()> ready) override;

private:
    struct State;
    static void playLoop(std::shared_ptr<State> state);
    // Plays the requests made since the last; false once the service has ended.
    static bool playNext(State &state);
    static void loadLoop(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

#endif
