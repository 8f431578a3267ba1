#ifndef SOUNDSERVICE_H
#define SOUNDSERVICE_H

#include "pulseoutput.h"
#include "soundfile.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Plays sound files asynchronously. Requests return at once; a worker thread looks the file
// up, decodes it (or reuses the last decoding while the file is unchanged) and hands it to the
// output, so a slow, broken or strange file never holds up the caller.
class SoundService
{
public:
    // The program's one service; the first call starts connecting to the sound server.
    static SoundService &instance();

    SoundService();
    ~SoundService();
    SoundService(const SoundService &) = delete;
    SoundService &operator=(const SoundService &) = delete;

    // Plays the file (relative names against the current folder), or the alert sound in its
    // place when it cannot be played and fallback is set.
    void play(const std::string &fileName, bool fallback);
    void stop();

private:
    struct Request
    {
        std::string fileName;
        bool fallback = true;
        bool stop = false;
        std::chrono::steady_clock::time_point askedAt;
    };

    void run();
    void serve(const Request &request);
    std::shared_ptr<const SoundFile::Samples> samplesFor(const std::string &fileName);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_request;
    bool m_quit = false;

    // Worker thread only.
    PulseOutput m_output;
    std::chrono::steady_clock::time_point m_lastConnect;
    std::string m_cachedName;
    SoundFile::Identity m_cachedIdentity;
    std::shared_ptr<const SoundFile::Samples> m_cached;
    std::shared_ptr<const SoundFile::Samples> m_alert;

    std::thread m_worker;
};

#endif
