#ifndef WASAPIOUTPUT_H
#define WASAPIOUTPUT_H

#include "outputcore.h"
#include "soundfile.h"
#include "soundservice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One WASAPI shared-mode stream on the default device, fed by a thread of its own: it reads the
// device's clock (IAudioClock, with its counter time: steady_clock is the performance counter on
// Windows) into the output core's clock, which places the sounds by it as the mix is handed to
// the device. Only a few periods are handed over ahead, so a sound not yet handed over can still
// be moved or taken back. Between sounds the stream stops.
class WasapiOutput : public SoundService::Output
{
public:
    using Clock = std::chrono::steady_clock;

    WasapiOutput();
    ~WasapiOutput() override;
    WasapiOutput(const WasapiOutput &) = delete;
    WasapiOutput &operator=(const WasapiOutput &) = delete;

    // Opens the device on the output's thread; without one the output stays silent.
    void open() override;
    // As PulseOutput::play: heard at due (Clock::time_point() for as soon as can be), cutting off
    // one still playing then and in place of any not yet started that was due from about then on.
    void play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due) override;
    // Takes back every sound not yet handed to the device.
    void stop() override;
    // True when the device went away or was never there; open() may then be tried again.
    bool failed() const override;
    // What is handed to the device ahead of what is heard, and the device's own latency: known
    // once the device is open.
    std::optional<std::chrono::nanoseconds> lead() const override;
    void setReadyCallback(std::function<void()> ready) override;

private:
    struct Device;

    void run();
    void closeThread();
    void readClock(Device &device);

    mutable std::mutex m_mutex;
    std::thread m_thread;
    void *m_wake = nullptr; // an event: a sound asked for or taken back, or the end
    bool m_quit = false;
    std::atomic<bool> m_failed = true; // read without the lock

    // Guarded by m_mutex but for its lead. Frames are the stream's, from its last start.
    OutputCore m_core;
};

#endif
