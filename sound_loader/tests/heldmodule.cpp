#include "soundmodule.h"
#include "soundplayer.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

std::mutex mutex;
std::condition_variable letIn;
bool held = false;
std::string handed;

// Writes down each request as "play NAME;", "stop;" or "prepare;".
class WritingPlayer : public SoundPlayer
{
public:
    void ask(SoundRequest request) override
    {
        switch (request.kind) {
        case SoundRequest::Kind::Play:
            write("play " + request.fileName);
            break;
        case SoundRequest::Kind::Stop:
            write("stop");
            break;
        case SoundRequest::Kind::Prepare:
            write("prepare");
            break;
        }
    }

private:
    static void write(const std::string &request)
    {
        std::lock_guard lock(mutex);
        handed += request + ';';
    }
};

} // namespace

extern "C" TAMAKAZU_SOUND_EXPORT SoundPlayer *tamakazu_sound_player()
{
    static WritingPlayer player;
    std::unique_lock lock(mutex);
    letIn.wait(lock, [] { return !held; });
    return &player;
}

// The next load waits for held_module_let_in(); what was handed is forgotten.
extern "C" TAMAKAZU_SOUND_EXPORT void held_module_hold()
{
    std::lock_guard lock(mutex);
    held = true;
    handed.clear();
}

extern "C" TAMAKAZU_SOUND_EXPORT void held_module_let_in()
{
    {
        std::lock_guard lock(mutex);
        held = false;
    }
    letIn.notify_all();
}

// What was handed, up to size bytes with its end.
extern "C" TAMAKAZU_SOUND_EXPORT void held_module_handed(char *into, int size)
{
    std::lock_guard lock(mutex);
    into[handed.copy(into, size_t(size - 1))] = '\0';
}
