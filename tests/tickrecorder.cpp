#include "tickrecorder.h"

#include "pcm.h"
#include "quantile.h"
#include "sinkrecording.h"

#include <algorithm>
#include <cmath>
#include <vector>

TickRecorder::TickRecorder() : m_sink(std::make_unique<SinkRecording>()) { }

TickRecorder::~TickRecorder() = default;

bool TickRecorder::start()
{
    if (!m_sink->start())
        return false;
    m_began = SinkRecording::now();
    return true;
}

QList<double> TickRecorder::stop()
{
    const double until = SinkRecording::now();
    m_sink->recordedUntil(until);
    m_recorded = m_sink->pcm(m_began, until);
    m_sink->stop();
    return onsets(m_recorded);
}

QList<double> TickRecorder::onsets(const QByteArray &pcm, int rate)
{
    const std::span<const qint16> samples = Pcm::samples(pcm);
    const auto count = qsizetype(samples.size());
    // A tick starts where the level over the next millisecond rises well above the level of
    // the few milliseconds before, so a sound restarted before it fades is a new tick too.
    const qsizetype window = rate / 1000;
    const qsizetype before = 3 * window;
    const qsizetype separation = 5 * window;
    const double minLevel = 1000, rise = 3, minPeak = 2000;

    std::vector<qint64> sum(size_t(count) + 1, 0);
    for (qsizetype i = 0; i < count; ++i)
        sum[size_t(i) + 1] = sum[size_t(i)] + std::abs(int(samples[size_t(i)]));
    const auto mean = [&](qsizetype from, qsizetype to) {
        from = std::max<qsizetype>(0, from);
        return to > from ? double(sum[size_t(to)] - sum[size_t(from)]) / double(to - from) : 0.0;
    };

    QList<double> found;
    for (qsizetype i = 0; i + window <= count; ++i) {
        const double level = mean(i, i + window);
        const double recent = mean(i - before, i);
        if (level < minLevel || level < rise * recent)
            continue;
        // The onset itself, to the sample: the first one loud enough to be the new sound.
        const double peak = std::max(minPeak, rise * recent);
        qsizetype j = i;
        while (j < i + window && std::abs(int(samples[size_t(j)])) < peak)
            ++j;
        if (j == i + window)
            continue;
        found.append(double(j) * 1000.0 / rate);
        i = j + separation - 1;
    }
    return found;
}

Gaps::Gaps(const QList<double> &times)
{
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        gaps.append(times[i] - times[i - 1]);
    count = int(gaps.size());
    if (gaps.isEmpty())
        return;
    min = quantile(gaps, 0);
    median = quantile(gaps, 0.5);
    max = quantile(gaps, 1);
}
