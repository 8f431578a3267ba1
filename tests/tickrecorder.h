#ifndef TICKRECORDER_H
#define TICKRECORDER_H

#include "pcm.h"

#include <QByteArray>
#include <QList>

#include <memory>

class SinkRecording;

// Records the test session's null sink monitor and finds the ticks in it, asking nothing of
// the sink's latency (SinkRecording).
class TickRecorder
{
public:
    TickRecorder();
    ~TickRecorder();

    // Returns once the monitor delivers data, so nothing played afterwards is missed.
    bool start();
    // Stops recording once what the sink played until now is in; the times (ms from the
    // recording's start) at which ticks began.
    QList<double> stop();
    // When the recording's times count from, on the monotonic clock (seconds).
    double began() const { return m_began; }
    // What stop() found the ticks in: 16-bit mono PCM at 48 kHz.
    const QByteArray &recorded() const { return m_recorded; }

    // The start of every tick in 16-bit mono PCM, in milliseconds: a sharp rise of the level,
    // also within a sound that has not faded yet; ticks at least 5 ms apart.
    static QList<double> onsets(const QByteArray &pcm, int rate = Pcm::Rate);

private:
    std::unique_ptr<SinkRecording> m_sink;
    double m_began = 0;
    QByteArray m_recorded;
};

// Smallest, median and largest of the gaps between consecutive times.
struct Gaps
{
    explicit Gaps(const QList<double> &times);
    int count = 0;
    double min = 0, median = 0, max = 0;
};

#endif
