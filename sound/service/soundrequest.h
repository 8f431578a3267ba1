#ifndef SOUNDREQUEST_H
#define SOUNDREQUEST_H

#include <chrono>
#include <string>
#include <vector>

// One request on the sound's road, as it waits to be handed on: while the module loads, and
// while the player thread is busy.
struct SoundRequest
{
    enum class Kind { Play, Stop, Prepare };

    Kind kind = Kind::Play;
    std::string fileName; // what to play
    std::chrono::steady_clock::time_point due; // when to be heard; the default for at once

    static SoundRequest play(std::string fileName, std::chrono::steady_clock::time_point due)
    {
        return {Kind::Play, std::move(fileName), due};
    }
    static SoundRequest stop() { return {Kind::Stop, {}, {}}; }
    static SoundRequest prepare() { return {Kind::Prepare, {}, {}}; }

    // Queues request behind those waiting: a stop takes the place of every one before it.
    static void queue(std::vector<SoundRequest> &waiting, SoundRequest request)
    {
        if (request.kind == Kind::Stop)
            waiting.clear();
        waiting.push_back(std::move(request));
    }
};

#endif
