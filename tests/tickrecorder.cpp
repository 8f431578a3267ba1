#include "tickrecorder.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cmath>

TickRecorder::~TickRecorder()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
}

bool TickRecorder::start()
{
    // parec writes straight into a file, so the recording never waits on this process.
    m_parec.setStandardOutputFile(m_dir.filePath(QStringLiteral("monitor.raw")));
    m_parec.start(QStringLiteral("parec"),
                  {"--device=" + qEnvironmentVariable("TAMAKAZU_MONITOR"), "--format=s16le",
                   "--rate=48000", "--channels=1", "--latency-msec=10", "--raw"});
    if (!m_parec.waitForStarted())
        return false;
    // An idle null sink renders in long blocks; wait until the monitor really flows.
    const QString file = m_dir.filePath(QStringLiteral("monitor.raw"));
    return QTest::qWaitFor([&] { return QFileInfo(file).size() > 48 * 2 * 200; }, 10000);
}

QList<double> TickRecorder::stop()
{
    m_parec.terminate();
    m_parec.waitForFinished(5000);
    QFile recording(m_dir.filePath(QStringLiteral("monitor.raw")));
    if (!recording.open(QIODevice::ReadOnly))
        return {};
    return onsets(recording.readAll());
}

QList<double> TickRecorder::onsets(const QByteArray &pcm, int rate)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    const int threshold = 2000;
    const int quietNeeded = rate * 15 / 1000;
    QList<double> found;
    int quiet = quietNeeded;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) >= threshold) {
            if (quiet >= quietNeeded)
                found.append(i * 1000.0 / rate);
            quiet = 0;
        } else {
            ++quiet;
        }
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
    std::sort(gaps.begin(), gaps.end());
    min = gaps.first();
    median = gaps[gaps.size() / 2];
    p99 = gaps[std::min<qsizetype>(gaps.size() - 1, qsizetype(std::ceil(gaps.size() * 0.99)) - 1)];
    max = gaps.last();
}
