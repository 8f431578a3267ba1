#ifndef WASAPIOUTPUT_H
#define WASAPIOUTPUT_H

#include "soundfile.h"
#include "soundservice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One WASAPI shared-mode stream on the default device, fed by a thread of its own. Each sound is
// asked for ahead of time with the moment it is to be heard (steady_clock, which is the
// performance counter on Windows) and placed at the frame the device's clock (IAudioClock, with
// its counter time) maps to that moment. Only a few periods are handed to the device ahead, so a
// sound not yet handed over can still be moved or taken back. Between sounds the stream stops.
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
    std::chrono::nanoseconds lead() const override;

private:
    struct Tick
    {
        std::shared_ptr<const SoundFile::Samples> sound;
        Clock::time_point due;
        int64_t start = -1; // the stream frame it starts at, once handed over
    };
    struct Device;

    void run();
    void closeThread();
    // The stream frame heard at a moment, from the device clock's recent readings.
    bool frameAt(Clock::time_point at, double &frame) const;
    void readClock(Device &device);
    // Places the sounds not yet begun, dropping those now too late.
    void placeWaiting();
    void render(int64_t from, size_t frames, float *out) const;
    bool idle() const;

    mutable std::mutex m_mutex;
    std::thread m_thread;
    void *m_wake = nullptr; // an event: a sound asked for or taken back, or the end
    bool m_quit = false;
    bool m_failed = true;
    std::atomic<int64_t> m_leadNs{-1};

    // Guarded by m_mutex. Frames are the stream's, from its last start.
    std::deque<Tick> m_ticks; // by their due times
    int64_t m_written = 0; // frames handed to the device
    std::deque<double> m_offsets; // position - rate * t, newest last
    int64_t m_busyUntil = 0; // where the last sound handed over ends
};

#endif
