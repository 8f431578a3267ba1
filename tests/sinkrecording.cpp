#include "sinkrecording.h"

#include "pcm.h"
#include "soundfile.h"
#include "tickrecorder.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>

namespace {

constexpr int Rate = Pcm::Rate;
constexpr pa_sample_spec Spec{PA_SAMPLE_FLOAT32NE, Rate, 1};
// Reports asked for this often, which no graph cycle divides, so they fall at every phase.
constexpr auto ReportEvery = std::chrono::microseconds(3300);
// What the program's stream asks of a PulseAudio sink: one request, its early requests' size.
constexpr pa_usec_t ProgramLatencyUs = 20000;

const std::vector<float> &tickSound()
{
    static const std::vector<float> tick = SoundFile::load(TAMAKAZU_TICK);
    return tick;
}

bool waitFor(const std::function<bool()> &done, double seconds)
{
    const double until = SinkRecording::now() + seconds;
    while (!done()) {
        if (SinkRecording::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

SinkRecording::SinkRecording(std::string monitor)
    : m_monitor(monitor.empty() ? qEnvironmentVariable("TAMAKAZU_MONITOR").toStdString()
                                : std::move(monitor))
{
}

SinkRecording::~SinkRecording()
{
    stop();
}

size_t SinkRecording::graphCycle()
{
    const int cycle = qEnvironmentVariableIntValue("TAMAKAZU_GRAPH_CYCLE");
    return size_t(cycle > 0 ? cycle : 1024);
}

double SinkRecording::now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool SinkRecording::start()
{
    if (!m_pulse.hasLoop())
        return false;
    {
        PulseConnection::Lock lock(m_pulse);
        if (!m_pulse.connect("sink recording"))
            return false;
        pa_operation *info = pa_context_get_server_info(
            m_pulse.context(),
            [](pa_context *, const pa_server_info *i, void *self) {
                auto *recording = static_cast<SinkRecording *>(self);
                recording->m_pipewire = i && std::strstr(i->server_name, "PipeWire");
                pa_threaded_mainloop_signal(recording->m_pulse.loop(), 0);
            },
            this);
        while (pa_operation_get_state(info) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_pulse.loop());
        pa_operation_unref(info);

        m_record = pa_stream_new(m_pulse.context(), "monitor", &Spec, nullptr);
        pa_stream_set_read_callback(m_record, &SinkRecording::readable, this);
        // The monitor asks the sink for the latency the program itself runs it at, so the
        // sink runs as it does with the program alone, before START too. Longer, it would be
        // lowered under the program: PulseAudio's null sink, left far ahead, then rewinds only
        // as far as the latency newly asked for, and the program's sound starts up to 2 s
        // late. On PipeWire, the cycle the graph runs at: a shorter one shortens the cycle (the
        // graph runs at its clients' shortest), a longer one sets a longer cycle while the
        // recording is alone, and either way the program meets another cycle than a user's.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(m_pipewire ? sizeof(float) * graphCycle()
                                            : pa_usec_to_bytes(ProgramLatencyUs, &Spec));
        if (pa_stream_connect_record(m_record, m_monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY)
            < 0)
            return false;
    }
    m_running = true;
    m_reporter = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            askReports();
            std::this_thread::sleep_until(next += ReportEvery);
        }
    });
    // An idle null sink renders in long blocks; wait until the monitor really flows.
    return waitFor(
        [this] {
            std::lock_guard lock(m_mutex);
            return m_samples.size() > Rate / 5 && m_recordReports.size() > 20;
        },
        10);
}

bool SinkRecording::recordedUntil(double at, double seconds) const
{
    bool recorded = false;
    waitFor(
        [&] {
            std::lock_guard lock(m_mutex);
            // Nothing more comes from a server that has stopped answering.
            if (m_recordReports.empty() || m_recordReports.back().at < now() - 1)
                return true;
            if (m_recordReports.back().at < at)
                return false;
            const double frame = frameAt(at, m_recordReports);
            recorded = !std::isnan(frame) && frame <= double(m_samples.size());
            return recorded;
        },
        seconds);
    return recorded;
}

void SinkRecording::stop()
{
    m_running = false;
    if (m_reporter.joinable())
        m_reporter.join();
    if (!m_pulse.hasLoop())
        return;
    PulseConnection::Lock lock(m_pulse);
    for (pa_stream **stream : {&m_record, &m_play}) {
        if (*stream) {
            pa_stream_disconnect(*stream);
            pa_stream_unref(*stream);
            *stream = nullptr;
        }
    }
}

void SinkRecording::askReports()
{
    PulseConnection::Lock lock(m_pulse);
    for (pa_stream *stream : {m_record, m_play}) {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            continue;
        const auto done = [](pa_stream *s, int success, void *self) {
            if (success)
                static_cast<SinkRecording *>(self)->record(s, false);
        };
        if (pa_operation *o = pa_stream_update_timing_info(stream, done, this))
            pa_operation_unref(o);
    }
}

void SinkRecording::record(pa_stream *stream, bool)
{
    const pa_timing_info *info = pa_stream_get_timing_info(stream);
    if (!info)
        return;
    const double at = now() - double(pa_timeval_age(&info->timestamp)) / 1e6;
    const double sinkFrames = double(info->sink_usec) * Rate / 1e6;
    std::lock_guard lock(m_mutex);
    if (stream == m_record) {
        // What pa_stream_get_time() says of a monitor: the frame the sink plays now.
        if (info->write_index_corrupt)
            return;
        const double frame = double(info->write_index) / sizeof(float)
            + double(info->source_usec) * Rate / 1e6 - sinkFrames;
        m_recordReports.push_back({at, frame, m_samples.size()});
    } else if (stream == m_play && info->playing && !info->read_index_corrupt) {
        m_playReports.push_back({at, double(info->read_index) / sizeof(float) - sinkFrames});
    }
}

void SinkRecording::readable(pa_stream *stream, size_t, void *self)
{
    auto *recording = static_cast<SinkRecording *>(self);
    const void *data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        {
            std::lock_guard lock(recording->m_mutex);
            const size_t frames = bytes / sizeof(float);
            if (data) {
                const auto *samples = static_cast<const float *>(data);
                recording->m_samples.insert(recording->m_samples.end(), samples, samples + frames);
            } else {
                recording->m_samples.resize(recording->m_samples.size() + frames, 0.0f);
            }
        }
        pa_stream_drop(stream);
    }
}

double SinkRecording::frameAt(double at, const std::vector<Report> &reports) const
{
    // Each report gives the line frame = Rate * t + offset. PipeWire's reports stand still for
    // a cycle and then jump: a playback stream's frames are taken at a cycle's start and heard
    // through it, the line under all its reports; the monitor hands them on at the next cycle's
    // start, the line over all of its reports.
    // Only reports on the same clock as the nearest one: a frozen server's clock jumps.
    const Report *nearest = nullptr;
    for (const Report &r : reports)
        if (!nearest || std::abs(r.at - at) < std::abs(nearest->at - at))
            nearest = &r;
    if (!nearest)
        return std::nan("");
    const double near = nearest->frame - Rate * nearest->at;
    // Reports of one clock scatter by a graph cycle on PipeWire, by what the sink renders at
    // once (its latency) on PulseAudio.
    const double spread
        = double(m_pipewire ? graphCycle()
                            : pa_usec_to_bytes(ProgramLatencyUs, &Spec) / sizeof(float))
        + Rate * 0.005;
    std::vector<double> offsets;
    for (const Report &r : reports) {
        const double offset = r.frame - Rate * r.at;
        if (std::abs(r.at - at) < 1.0 && std::abs(offset - near) < spread)
            offsets.push_back(offset);
    }
    if (offsets.empty()) // no report within a second: the server is gone
        return std::nan("");
    std::sort(offsets.begin(), offsets.end());
    const double offset = !m_pipewire  ? offsets[offsets.size() / 2]
        : &reports == &m_recordReports ? offsets.back()
                                       : offsets.front();
    return Rate * at + offset;
}

double SinkRecording::timeOf(double frame, const std::vector<Report> &reports) const
{
    // The time of the last report at or before the frame first (else the first after it), then
    // the mapping around that time. While the sink stands still (suspended, or its server
    // stopped) its frame does too: a frame played after it is on the clock of the last report
    // that stood there, not of the first. A frame the monitor had handed on was played by then:
    // a sink that wakes from suspend reports its frame up to its latency back from what its
    // monitor handed on before (PulseAudio's null sink), which is no frame played again.
    const Report *before = nullptr;
    const Report *after = nullptr;
    for (const Report &r : reports) {
        const bool played = double(r.recorded) > frame;
        if (r.frame <= frame && !played && (!before || r.frame >= before->frame))
            before = &r;
        else if (r.frame > frame && (!after || r.frame < after->frame))
            after = &r;
    }
    // On PipeWire the monitor hands on at a cycle's start what the sink played in the cycle
    // before: the first frames handed on after the sink stood still (paused, its graph stopped)
    // while its server went on answering were played before it stood, on the clock of the first
    // report that stood there.
    if (m_pipewire && before && &reports == &m_recordReports
        && frame < before->frame + double(graphCycle()))
        before = firstStanding(before, reports);
    const Report *nearest = before ? before : after;
    if (!nearest)
        return std::nan("");
    const double best = nearest->at + (frame - nearest->frame) / Rate;
    return best + (frame - frameAt(best, reports)) / Rate;
}

const SinkRecording::Report *SinkRecording::firstStanding(const Report *last,
                                                          const std::vector<Report> &reports)
{
    // Reports come every few ms; a longer gap is a server that stopped answering, which hands
    // on what the sink played just before it answers again.
    constexpr double Answering = 0.05;
    const double cycle = double(graphCycle()) / Rate;
    const auto next = reports.begin() + (last - reports.data()) + 1;
    if (next == reports.end() || next->at - last->at > Answering)
        return last;
    const Report *first = last;
    for (auto r = std::make_reverse_iterator(next) + 1;
         r != reports.rend() && r->frame == last->frame && first->at - r->at < Answering; ++r)
        first = &*r;
    // A running sink's reports stand for a cycle between its monitor's hand-ons.
    return last->at - first->at > 2 * cycle ? first : last;
}

double SinkRecording::detectorDelay()
{
    std::vector<float> padded(Rate / 10, 0.0f);
    padded.insert(padded.end(), tickSound().begin(), tickSound().end());
    padded.resize(padded.size() + Rate / 10, 0.0f);
    const QList<double> found
        = TickRecorder::onsets(Pcm::fromFloats(padded.data(), padded.size()), Rate);
    return found.isEmpty() ? 0 : found.first() / 1000.0 - 0.1;
}

bool SinkRecording::span(double from, double to, size_t &begin, size_t &end) const
{
    if (m_recordReports.empty())
        return false;
    // Within the reports: a recording that began late or whose server has gone is taken as
    // far as it goes.
    const double first = frameAt(std::max(from, m_recordReports.front().at), m_recordReports);
    const double last = frameAt(std::min(to, m_recordReports.back().at), m_recordReports);
    if (std::isnan(first) || std::isnan(last))
        return false;
    begin = size_t(std::clamp(first, 0.0, double(m_samples.size())));
    end = size_t(std::clamp(last, double(begin), double(m_samples.size())));
    return true;
}

double SinkRecording::firstFrameAt() const
{
    std::lock_guard lock(m_mutex);
    return m_recordReports.empty() ? std::nan("") : timeOf(0, m_recordReports);
}

QByteArray SinkRecording::pcm(double from, double to) const
{
    std::lock_guard lock(m_mutex);
    size_t begin = 0, end = 0;
    if (!span(from, to, begin, end))
        return {};
    return Pcm::fromFloats(m_samples.data() + begin, end - begin);
}

std::vector<SinkRecording::Tick> SinkRecording::ticks(double from, double to) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Tick> found;
    size_t begin = 0, end = 0;
    if (!span(from, to, begin, end))
        return found;
    const QList<double> onsets
        = TickRecorder::onsets(Pcm::fromFloats(m_samples.data() + begin, end - begin));
    const double delay = detectorDelay();
    for (double ms : onsets) {
        const double frame = double(begin) + ms * Rate / 1000.0;
        found.push_back({timeOf(frame, m_recordReports) - delay, frame * 1000.0 / Rate});
    }
    return found;
}

std::vector<double> SinkRecording::tickStarts(double from, double to) const
{
    std::vector<double> starts;
    for (const Tick &tick : ticks(from, to))
        starts.push_back(tick.at);
    return starts;
}

void SinkRecording::writable(pa_stream *stream, size_t bytes, void *self)
{
    auto *recording = static_cast<SinkRecording *>(self);
    const size_t frames = bytes / sizeof(float);
    std::vector<float> out(frames, 0.0f);
    {
        std::lock_guard lock(recording->m_mutex);
        const std::vector<float> &tick = tickSound();
        for (size_t i = 0; i < recording->m_clickTimes.size(); ++i) {
            long long &frame = recording->m_clickFrames[i];
            // Placed from the reports of the moment, as late as the stream lets it be.
            if (frame < 0 && recording->m_clickTimes[i] - now() < 0.25) {
                const double at = recording->frameAt(now(), recording->m_playReports);
                if (!std::isnan(at))
                    frame = std::llround(at + (recording->m_clickTimes[i] - now()) * Rate);
            }
            if (frame < 0)
                continue;
            for (size_t k = 0; k < tick.size(); ++k) {
                const long long at = frame + (long long)(k) - (long long)(recording->m_written);
                if (at >= 0 && at < (long long)(frames))
                    out[size_t(at)] = tick[k];
            }
        }
    }
    pa_stream_write(stream, out.data(), frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    recording->m_written += frames;
}

bool SinkRecording::playAt(const std::vector<double> &times)
{
    if (!m_pulse.hasLoop() || times.empty())
        return false;
    {
        PulseConnection::Lock lock(m_pulse);
        {
            std::lock_guard guard(m_mutex);
            m_clickTimes = times;
            m_clickFrames.assign(times.size(), -1);
            m_playReports.clear();
            m_written = 0;
        }
        m_play = pa_stream_new(m_pulse.context(), "clicks", &Spec, nullptr);
        pa_stream_set_write_callback(m_play, &SinkRecording::writable, this);
        const pa_buffer_attr attr = PulseConnection::playbackBuffer(Spec, 10000);
        if (pa_stream_connect_playback(m_play, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr)
            < 0)
            return false;
    }
    const bool played
        = waitFor([&] { return now() > times.back() + 0.3; }, times.back() - now() + 5);
    PulseConnection::Lock lock(m_pulse);
    pa_stream_disconnect(m_play);
    pa_stream_unref(m_play);
    m_play = nullptr;
    std::lock_guard guard(m_mutex);
    return played && std::all_of(m_clickFrames.begin(), m_clickFrames.end(), [](long long f) {
               return f >= 0;
           });
}
