#include "wasapioutput.h"

#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Clock = WasapiOutput::Clock;

constexpr int Rate = SoundFile::Rate;
// The device's buffer, and how far ahead of what is heard sounds are handed over: a sound asked
// for a step (50 ms) ahead is placed in time, and one taken back is rarely handed over yet.
constexpr REFERENCE_TIME BufferHns = 600000; // 60 ms
constexpr int64_t AheadFrames = Rate * 40 / 1000;
// Silence kept playing after a sound, so that ticks 50 ms apart share one running stream.
constexpr int64_t IdleFramesBeforeStop = Rate / 2;
// The clock readings a frame is mapped from (their median).
constexpr size_t Readings = 5;
// A reading this far off the others shows that the clock jumped.
constexpr double JumpFrames = Rate * 0.005;
constexpr auto ReplaceBefore = std::chrono::milliseconds(10);
// A sound placed again when newer readings move its frame by more than this.
constexpr int64_t MoveFrames = Rate / 500;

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

double seconds(Clock::time_point at)
{
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The performance counter's time, in 100 ns units as IAudioClock gives it, on steady_clock.
Clock::time_point fromCounter(UINT64 hns)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const Clock::time_point now = Clock::now();
    const double nowHns = double(counter.QuadPart) * 1e7 / double(frequency.QuadPart);
    return now - std::chrono::nanoseconds(int64_t((nowHns - double(hns)) * 100));
}

} // namespace

// What the output's thread holds of the device.
struct WasapiOutput::Device
{
    Released<IMMDeviceEnumerator> enumerator;
    Released<IMMDevice> endpoint;
    Released<IAudioClient> client;
    Released<IAudioRenderClient> render;
    Released<IAudioClock> clock;
    HANDLE ready = nullptr; // the device wants data
    UINT32 bufferFrames = 0;
    UINT64 frequency = 0;
    int channels = 1; // the mix format's, where the device does not convert
    bool running = false;
    std::vector<float> mono;

    ~Device()
    {
        if (ready)
            CloseHandle(ready);
    }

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
            const bool usable = mix->nSamplesPerSec == DWORD(Rate) && mix->wBitsPerSample == 32
                && (mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT
                    || mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE);
            channels = mix->nChannels;
            hr = usable
                ? client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                     BufferHns, 0, mix, nullptr)
                : E_FAIL;
            CoTaskMemFree(mix);
            if (FAILED(hr))
                return false;
        }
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

WasapiOutput::WasapiOutput()
{
    m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

WasapiOutput::~WasapiOutput()
{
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
    SetEvent(m_wake);
    m_thread.join();
    m_quit = false;
}

void WasapiOutput::open()
{
    closeThread();
    std::lock_guard lock(m_mutex);
    m_failed = false;
    m_ticks.clear();
    m_offsets.clear();
    m_written = 0;
    m_busyUntil = 0;
    try {
        m_thread = std::thread(&WasapiOutput::run, this);
    } catch (const std::exception &) {
        m_failed = true;
    }
}

bool WasapiOutput::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

std::chrono::nanoseconds WasapiOutput::lead() const
{
    return std::chrono::nanoseconds(m_leadNs.load(std::memory_order_relaxed));
}

void WasapiOutput::play(std::shared_ptr<const SoundFile::Samples> sound, Clock::time_point due)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_ticks, [&](const Tick &t) {
            return (t.start < 0 || t.start >= m_written) && t.due >= due - ReplaceBefore;
        });
        m_ticks.push_back({std::move(sound), due});
    }
    SetEvent(m_wake);
}

void WasapiOutput::stop()
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_ticks, [&](const Tick &t) { return t.start < 0 || t.start >= m_written; });
    }
    SetEvent(m_wake);
}

bool WasapiOutput::frameAt(Clock::time_point at, double &frame) const
{
    if (m_offsets.empty())
        return false;
    std::vector<double> offsets(m_offsets.begin(), m_offsets.end());
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    frame = Rate * seconds(at) + offsets[offsets.size() / 2];
    return true;
}

void WasapiOutput::readClock(Device &device)
{
    UINT64 position = 0, counter = 0;
    if (FAILED(device.clock->GetPosition(&position, &counter)))
        return;
    const double heard = double(position) * Rate / double(device.frequency);
    const double offset = heard - Rate * seconds(fromCounter(counter));
    double expected = 0;
    if (frameAt(fromCounter(counter), expected) && std::abs(heard - expected) > JumpFrames)
        m_offsets.clear();
    m_offsets.push_back(offset);
    if (m_offsets.size() > Readings)
        m_offsets.pop_front();
}

void WasapiOutput::placeWaiting()
{
    std::erase_if(m_ticks, [&](Tick &tick) {
        if (tick.start >= 0 && tick.start < m_written)
            return false; // begun
        double frame = 0;
        if (tick.due == Clock::time_point()) {
            if (tick.start < 0)
                tick.start = m_written;
            return false;
        }
        if (!frameAt(tick.due, frame))
            return false; // placed once the clock is known
        const int64_t start = std::llround(frame);
        if (tick.start < 0) {
            // What is handed over cannot be changed: a sound due within it starts right after,
            // one due before what is heard is too late and dropped, so the others keep their
            // times.
            tick.start = std::max(start, m_written);
            return start < m_written - AheadFrames;
        }
        // Newer readings move a sound not yet handed over, where they move it by more than the
        // readings' own unsteadiness and it can still start there.
        if (std::abs(start - tick.start) > MoveFrames && start >= m_written)
            tick.start = start;
        return false;
    });
}

void WasapiOutput::render(int64_t from, size_t frames, float *out) const
{
    std::fill(out, out + frames, 0.0f);
    const int64_t end = from + int64_t(frames);
    std::vector<const Tick *> placed;
    for (const Tick &t : m_ticks)
        if (t.start >= 0)
            placed.push_back(&t);
    std::sort(placed.begin(), placed.end(),
              [](const Tick *a, const Tick *b) { return a->start < b->start; });
    for (size_t i = 0; i < placed.size(); ++i) {
        const Tick &tick = *placed[i];
        // A sound plays until its end or the next one's start.
        int64_t until = tick.start + int64_t(tick.sound->size());
        if (i + 1 < placed.size())
            until = std::min(until, placed[i + 1]->start);
        const int64_t a = std::max(from, tick.start), b = std::min(end, until);
        if (a < b)
            std::memcpy(out + (a - from), tick.sound->data() + (a - tick.start),
                        size_t(b - a) * sizeof(float));
    }
}

bool WasapiOutput::idle() const
{
    for (const Tick &t : m_ticks)
        if (t.start < 0 || t.start >= m_written)
            return false;
    return m_written - m_busyUntil >= IdleFramesBeforeStop;
}

void WasapiOutput::run()
{
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(L"Audio", &taskIndex);
    {
        Device device;
        bool ok = device.open();
        REFERENCE_TIME latency = 0;
        if (ok && FAILED(device.client->GetStreamLatency(&latency)))
            latency = 0;
        // Without a device there is nothing to wait for.
        m_leadNs.store(ok ? AheadFrames * 1000000000 / Rate + latency * 100 : 0,
                       std::memory_order_relaxed);
        std::unique_lock lock(m_mutex);
        while (ok && !m_quit) {
            const bool wanted = !m_ticks.empty();
            if (wanted && !device.running) {
                // Started empty: its clock is read at once, and the first sound placed from it.
                m_written = 0;
                m_busyUntil = 0;
                m_offsets.clear();
                ok = SUCCEEDED(device.client->Start());
                device.running = ok;
            }
            if (device.running) {
                readClock(device);
                placeWaiting();
                UINT32 padding = 0;
                ok = SUCCEEDED(device.client->GetCurrentPadding(&padding));
                double heard = 0;
                const int64_t heardNow
                    = frameAt(Clock::now(), heard) ? std::llround(heard) : m_written - padding;
                const int64_t want = std::min<int64_t>(heardNow + AheadFrames - m_written,
                                                       int64_t(device.bufferFrames - padding));
                if (ok && want > 0) {
                    BYTE *data = nullptr;
                    ok = SUCCEEDED(device.render->GetBuffer(UINT32(want), &data));
                    if (ok) {
                        device.mono.resize(size_t(want));
                        render(m_written, size_t(want), device.mono.data());
                        auto *out = reinterpret_cast<float *>(data);
                        for (int64_t i = 0; i < want; ++i)
                            for (int c = 0; c < device.channels; ++c)
                                out[i * device.channels + c] = device.mono[size_t(i)];
                        ok = SUCCEEDED(device.render->ReleaseBuffer(UINT32(want), 0));
                        m_written += want;
                    }
                }
                // Sounds wholly handed over are not rendered again.
                std::erase_if(m_ticks, [&](const Tick &t) {
                    const int64_t end = t.start + int64_t(t.sound->size());
                    if (t.start < 0 || end > m_written)
                        return false;
                    m_busyUntil = std::max(m_busyUntil, end);
                    return true;
                });
                for (const Tick &t : m_ticks)
                    if (t.start >= 0 && t.start < m_written)
                        m_busyUntil = std::max(m_busyUntil, t.start + int64_t(t.sound->size()));
                if (ok && idle()) {
                    device.client->Stop();
                    device.client->Reset();
                    device.running = false;
                    m_ticks.clear();
                }
            }
            if (!ok)
                break;
            lock.unlock();
            const HANDLE events[] = {m_wake, device.ready};
            WaitForMultipleObjects(device.running ? 2 : 1, events, FALSE,
                                   device.running ? 10 : INFINITE);
            lock.lock();
        }
        if (!ok) {
            m_failed = true;
            m_leadNs.store(0, std::memory_order_relaxed);
        }
        if (device.running)
            device.client->Stop();
    }
    if (task)
        AvRevertMmThreadCharacteristics(task);
    if (com)
        CoUninitialize();
}
