#ifndef TICKRECORDER_H
#define TICKRECORDER_H

#include <QList>
#include <QProcess>
#include <QTemporaryDir>

// Records the test session's null sink monitor and finds the ticks in it.
class TickRecorder
{
public:
    ~TickRecorder();

    // Returns once the monitor delivers data, so nothing played afterwards is missed.
    bool start();
    // Stops recording; the times (ms from the recording's start) at which ticks began.
    QList<double> stop();
    // How much has been recorded so far, in milliseconds.
    double recordedMs() const;

    // The start of every tick in 16-bit mono PCM, in milliseconds: a sharp rise of the level,
    // also within a sound that has not faded yet; ticks at least 5 ms apart.
    static QList<double> onsets(const QByteArray &pcm, int rate = 48000);

private:
    QTemporaryDir m_dir;
    QProcess m_parec;
};

// Smallest, median and largest of the gaps between consecutive times.
struct Gaps
{
    explicit Gaps(const QList<double> &times);
    int count = 0;
    double min = 0, median = 0, max = 0;
};

#endif
