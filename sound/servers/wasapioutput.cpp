/*
 * Plays through a shared-mode WASAPI stream that belongs to one thread, started by open(). play()
 * and stop() only change the schedule under m_mutex and signal m_wake; the thread does the rest:
 * it starts the device when a sound waits, reads its clock and tops its buffer up to AheadFrames
 * past what is heard. Once the core is idle, the device is stopped and the thread sleeps until the
 * next request. A failing device call ends the thread with m_failed set, and another open() joins
 * it and starts afresh.
 */
#include "wasapioutput.h"

#include "mixformat.h"

#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Clock = WasapiOutput::Clock;

constexpr int Rate = SoundFile::Rate;
// The device's buffer, and how far ahead of what is heard sounds are handed over: a sound asked
// for a step (50 ms) ahead is placed in time, and one taken back is rarely handed over yet.
constexpr REFERENCE_TIME BufferHns = 600000; // 60 ms
constexpr int64_t AheadFrames = Rate * 40 / 1000;

// Holds one COM reference and releases it at the end. operator& hands out the bare pointer's
// address for out-parameters and releases nothing first, so each is filled only once.
template<typename T> struct Released
{
    T *p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
    T **operator&() { return &p; }
    T *operator->() const { return p; }
};

// The performance counter's time, in 100 ns units as IAudioClock gives it, on steady_clock.
Clock::time_point fromCounter(UINT64 hns)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const Clock::time_point now = Clock::now();
    const double nowHns = double(counter.QuadPart) * 1e7 / double(frequency.QuadPart);
    // The reading's age, taken off now: one 25000 units old lies 2.5 ms back, the factor 100
    // turning units into nanoseconds.
    return now - std::chrono::nanoseconds(int64_t((nowHns - double(hns)) * 100));
}

} // namespace

// What the output's thread holds of the device.
struct WasapiOutput::Device
{
    // Destroyed in reverse order, so the services go before the client they came from.
    Released<IMMDeviceEnumerator> enumerator;
    Released<IMMDevice> endpoint;
    Released<IAudioClient> client;
    Released<IAudioRenderClient> render;
    Released<IAudioClock> clock;
    HANDLE ready = nullptr; // the device wants data
    UINT32 bufferFrames = 0;
    // Clock position units per second; open() refuses zero, since readClock() divides by it.
    UINT64 frequency = 0;
    int channels = 1; // the mix format's, where the device does not convert
    bool running = false;
    std::vector<float> mono;

    ~Device()
    {
        if (ready)
            CloseHandle(ready);
    }

    // Needs COM initialised on the calling thread. Stops at the first step that fails; what was
    // acquired by then is released with the Device.
    bool open()
    {
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void **>(&enumerator)))
            || FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint))
            || FAILED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                         reinterpret_cast<void **>(&client))))
            return false;
        // Mono floats at the output rate, converted by the audio engine; where a device refuses
        // that, its own mix format if it is floats at that rate.
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.nChannels = 1;
        format.nSamplesPerSec = Rate;
        format.wBitsPerSample = 32;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = Rate * 4;
        const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
            | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
        HRESULT hr
            = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferHns, 0, &format, nullptr);
        if (FAILED(hr)) {
            WAVEFORMATEX *mix = nullptr;
            if (FAILED(client->GetMixFormat(&mix)) || !mix)
                return false;
            const bool usable = MixFormat::takesFloatsAt(*mix, Rate);
            // Read while the mix format still exists: it is freed below whether or not the second
            // Initialize succeeds.
            channels = mix->nChannels;
            hr = usable
                ? client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                     BufferHns, 0, mix, nullptr)
                : E_FAIL;
            CoTaskMemFree(mix);
            if (FAILED(hr))
                return false;
        }
        // Auto-reset, so each signal ends one wait. An event-driven stream must have its handle
        // before Start.
        ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        return ready && SUCCEEDED(client->SetEventHandle(ready))
            && SUCCEEDED(client->GetBufferSize(&bufferFrames))
            && SUCCEEDED(client->GetService(__uuidof(IAudioRenderClient),
                                            reinterpret_cast<void **>(&render)))
            && SUCCEEDED(
                   client->GetService(__uuidof(IAudioClock), reinterpret_cast<void **>(&clock)))
            && SUCCEEDED(clock->GetFrequency(&frequency)) && frequency > 0;
    }
};

WasapiOutput::WasapiOutput() : m_core(Rate)
{
    // Auto-reset: a signal sent while the thread is busy stays set until its next wait, so no
    // request is missed.
    m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

WasapiOutput::~WasapiOutput()
{
    // The thread waits on m_wake, so it must have ended before the handle is closed.
    closeThread();
    if (m_wake)
        CloseHandle(m_wake);
}

void WasapiOutput::closeThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // At rest the thread waits without a timeout; without this signal the join would never return.
    SetEvent(m_wake);
    m_thread.join();
    m_quit = false;
}

void WasapiOutput::open()
{
    // Before the lock is taken: closeThread() locks m_mutex itself, and the thread needs it to
    // leave its loop.
    closeThread();
    std::lock_guard lock(m_mutex);
    // Cleared before the thread starts, so that a failure it sets is not overwritten.
    m_failed = false;
    m_core.reset();
    try {
        m_thread = std::thread(&WasapiOutput::run, this);
    } catch (const std::exception &) {
        m_failed = true;
    }
}

bool WasapiOutput::failed() const
{
    return m_failed;
}

std::optional<std::chrono::nanoseconds> WasapiOutput::lead() const
{
    return m_core.lead().get();
}

void WasapiOutput::setReadyCallback(std::function<void()> ready)
{
    m_core.lead().setReadyCallback(std::move(ready));
}

void WasapiOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    {
        std::lock_guard lock(m_mutex);
        m_core.schedule().ask(std::move(sound), due); // placed on the output's thread
    }
    SetEvent(m_wake);
}

void WasapiOutput::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // What is handed over cannot be rewritten in shared mode; everything after it can.
        m_core.takeBack();
    }
    SetEvent(m_wake);
}

void WasapiOutput::readClock(Device &device)
{
    // Position over frequency is seconds, times Rate frames: 192000 at a frequency of 384000 is
    // half a second, or 24000 frames at a rate of 48000. If the reading fails, nothing is
    // reported.
    UINT64 position = 0, counter = 0;
    if (SUCCEEDED(device.clock->GetPosition(&position, &counter)))
        m_core.clock().report({double(m_core.written()),
                               double(position) * Rate / double(device.frequency),
                               fromCounter(counter)});
}

void WasapiOutput::run()
{
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(L"Audio", &taskIndex);
    {
        // This scope releases the device's interfaces before CoUninitialize below.
        Device device;
        bool ok = device.open();
        // In 100 ns units: a latency of 100000 is 10 ms, which with 40 ms handed over ahead makes
        // a lead of 50 ms.
        REFERENCE_TIME latency = 0;
        if (ok && FAILED(device.client->GetStreamLatency(&latency)))
            latency = 0;
        // What is handed over ahead, and the device's own latency; without a device, nothing to
        // wait for.
        const auto lead = std::chrono::nanoseconds(AheadFrames * 1000000000 / Rate + latency * 100);
        OutputLead &told = m_core.lead();
        told.newSink(true);
        if (ok) {
            // The lead is calculated, not measured, so it can be told before the device has ever
            // started.
            told.running(lead);
            told.resting();
        } else {
            told.silent();
        }
        // Taken only now, so that requests are not held up while the device opens; from here it is
        // let go only during the waits.
        std::unique_lock lock(m_mutex);
        while (ok && !m_quit) {
            if (m_core.schedule().waiting() && !device.running) {
                // Started empty: its clock counts from the first reading, and the first sound is
                // placed from it.
                m_core.start(Clock::now(), true);
                ok = SUCCEEDED(device.client->Start());
                device.running = ok;
                told.running(lead);
            }
            if (device.running) {
                readClock(device);
                UINT32 padding = 0;
                ok = SUCCEEDED(device.client->GetCurrentPadding(&padding));
                const int64_t written = m_core.written();
                const int64_t heardNow = m_core.clock().known()
                    ? std::llround(m_core.clock().frameAt(Clock::now()))
                    : written - int64_t(padding);
                // What is missing up to AheadFrames, within the buffer's free room. At a rate of
                // 48000, with 10000 heard and 11200 written, 10000 + 1920 - 11200 = 720 frames;
                // zero or less means enough is ahead.
                const int64_t want = std::min<int64_t>(heardNow + AheadFrames - written,
                                                       int64_t(device.bufferFrames - padding));
                if (ok && want > 0) {
                    BYTE *data = nullptr;
                    ok = SUCCEEDED(device.render->GetBuffer(UINT32(want), &data));
                    if (ok) {
                        device.mono.resize(size_t(want));
                        // Nothing handed over is rewritten.
                        m_core.handOver(size_t(want), device.mono.data(), Clock::now());
                        auto *out = reinterpret_cast<float *>(data);
                        // Each mono frame goes to every channel, interleaved: with two channels,
                        // frame 3 fills out[6] and out[7].
                        for (int64_t i = 0; i < want; ++i)
                            for (int c = 0; c < device.channels; ++c)
                                out[i * device.channels + c] = device.mono[size_t(i)];
                        ok = SUCCEEDED(device.render->ReleaseBuffer(UINT32(want), 0));
                    }
                }
                if (ok && m_core.idle(Clock::now())) {
                    // Reset works only on a stopped stream; it drops what is buffered and sets the
                    // position back to zero for the next start.
                    device.client->Stop();
                    device.client->Reset();
                    device.running = false;
                    m_core.schedule().clear();
                    told.resting();
                }
            }
            if (!ok)
                break;
            lock.unlock();
            // m_wake stays first: at rest only the first handle is waited for.
            const HANDLE events[] = {m_wake, device.ready};
            // While running, a pass comes at least about every 10 ms, even without the device's
            // signal; at rest only a request wakes the thread.
            WaitForMultipleObjects(device.running ? 2 : 1, events, FALSE,
                                   device.running ? 10 : INFINITE);
            lock.lock();
        }
        // Reached with ok false when the device did not open or a call failed; a plain quit leaves
        // m_failed alone.
        if (!ok) {
            m_failed = true;
            told.silent();
        }
        if (device.running)
            device.client->Stop();
    }
    if (task)
        AvRevertMmThreadCharacteristics(task);
    if (com)
        CoUninitialize();
}
