#ifndef SINKRECORDING_H
#define SINKRECORDING_H

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pulseconnection.h"

struct pa_stream;

// The test session's sink on the monotonic clock: its monitor recorded through libpulse, each
// recorded frame mapped to the time the sink played it by the server's own timing reports, asked
// for every few milliseconds at no fixed phase; and clicks played at chosen times, to check that
// mapping. On PipeWire, whose reports move in whole graph cycles, a frame's time comes from the
// lower envelope of the reports around it; on PulseAudio from their median.
class SinkRecording
{
public:
    // The session's null sink, or the sink whose monitor source is named.
    explicit SinkRecording(std::string monitor = {});
    ~SinkRecording();
    SinkRecording(const SinkRecording &) = delete;
    SinkRecording &operator=(const SinkRecording &) = delete;

    // Connects and records the monitor until stop(); returns once its data flows.
    bool start();
    void stop();
    // Waits, at most the given seconds, until the frame the sink played at the given time
    // (monotonic seconds, past) is recorded: the monitor hands its frames on a fragment or a
    // graph cycle later, and later still on a busy machine. False if it never is, or the
    // server has stopped answering.
    bool recordedUntil(double at, double seconds = 5) const;
    bool onPipeWire() const { return m_pipewire; }

    // CLOCK_MONOTONIC seconds.
    static double now();
    // The cycle PipeWire's graph runs at in the test session, in frames, as tests/session.sh
    // tells it: another client there may run it longer than the session's shortest cycle.
    static size_t graphCycle();

    // When each tick recorded from the given time on began at the sink (monotonic seconds), by
    // the tick detector, less the detector's own delay into the tick sound.
    std::vector<double> tickStarts(double from, double to) const;
    // The same, each also where it lies in the recording: in milliseconds from its first frame,
    // on the recording's own timeline, which the reports' scatter does not move.
    struct Tick
    {
        double at;
        double recordedMs;
    };
    std::vector<Tick> ticks(double from, double to) const;
    // When the sink played the first frame recorded (monotonic seconds), or NaN.
    double firstFrameAt() const;
    // What the sink played between two times, as 16-bit mono PCM at 48 kHz: the recording's
    // own timeline from the frame the sink played at the first, not the reports'.
    QByteArray pcm(double from, double to) const;

    // Plays the tick sound at each of the given times through a stream of its own (placed by its
    // own reports, as the program places its ticks) and returns when the last one has played.
    bool playAt(const std::vector<double> &times);

    // The detector's delay into the sound: where it finds the tick's start.
    static double detectorDelay();

private:
    struct Report
    {
        double at; // monotonic seconds
        double frame; // the frame the sink played then
        size_t recorded = 0; // the monitor's frames in by then
    };
    static void readable(pa_stream *stream, size_t bytes, void *self);
    static void writable(pa_stream *stream, size_t bytes, void *self);
    void askReports();
    void record(pa_stream *stream, bool playback);
    double timeOf(double frame, const std::vector<Report> &reports) const;
    // The first of the reports that stood at last's frame up to it, while its server answered
    // throughout and the sink stood still for longer than a cycle; else last.
    static const Report *firstStanding(const Report *last, const std::vector<Report> &reports);
    double frameAt(double at, const std::vector<Report> &reports) const;
    // The recorded frames the sink played between two times; false before any report.
    bool span(double from, double to, size_t &begin, size_t &end) const;

    std::string m_monitor;
    pa_stream *m_record = nullptr;
    pa_stream *m_play = nullptr;
    bool m_pipewire = false;
    std::atomic<bool> m_running{false};
    std::thread m_reporter;

    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::vector<Report> m_recordReports;
    std::vector<Report> m_playReports;

    // Playback (main loop thread).
    std::vector<float> m_tick;
    std::vector<double> m_clickTimes;
    std::vector<long long> m_clickFrames;
    unsigned long long m_written = 0;
    // Last, so that its loop, which records into the members above, ends first.
    PulseConnection m_pulse;
};

#endif
