#include "hostilefiles.h"
#include "soundfile.h"
#include "soundservice.h"
#include "sweep.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

// The slow-file shim (slowfile.cpp), preloaded by the test's environment.
extern "C" __attribute__((weak)) void tamakazu_slow_configure(const char *path, const char *calls,
                                                              int ms);

namespace {

// Counts what the service plays, and how much of it was the alert sound.
class CountingOutput : public SoundService::Output
{
public:
    struct Counts
    {
        std::atomic<int> plays{0};
        std::atomic<int> alerts{0};
    };
    explicit CountingOutput(std::shared_ptr<Counts> counts) : m_counts(std::move(counts)) { }
    void open() override { }
    void play(std::shared_ptr<const SoundFile::Samples> sound,
              std::chrono::steady_clock::time_point) override
    {
        ++m_counts->plays;
        m_counts->alerts += *sound == SoundFile::alert();
    }
    void stop() override { }
    bool failed() const override { return false; }
    std::optional<std::chrono::nanoseconds> lead() const override
    {
        return std::chrono::nanoseconds{};
    }

private:
    std::shared_ptr<Counts> m_counts;
};

constexpr int Sweeps = 3;

} // namespace

// The sound service with a slow, hung or heavy file: no tick is lost, the file's own sound
// takes over once it is decoded, and the service never keeps its owner waiting.
class tst_SoundService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyTickPlays_data();
    void everyTickPlays();
    void endsWithoutWaiting_data();
    void endsWithoutWaiting();

private:
    std::string path(const QString &name) const
    {
        return QFile::encodeName(m_dir.filePath(name)).toStdString();
    }
    QTemporaryDir m_dir;
};

void tst_SoundService::initTestCase()
{
    QVERIFY2(tamakazu_slow_configure, "the slow-file shim is not preloaded");
    QVERIFY(m_dir.isValid());
    QVERIFY(HostileFiles::writeAll(m_dir.path()));
    QVERIFY(QFile::copy(QStringLiteral(TAMAKAZU_TICK), m_dir.filePath(QStringLiteral("tick.wav"))));
}

void tst_SoundService::cleanup()
{
    tamakazu_slow_configure(nullptr, nullptr, 0);
}

void tst_SoundService::everyTickPlays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("slowCalls");
    // From this sweep on (counted from 0) every tick is the file's own sound.
    QTest::addColumn<int>("ownFrom");
    QTest::newRow("stat() takes 100 ms") << "tick.wav"
                                         << "stat" << 1;
    QTest::newRow("read() takes 100 ms") << "tick.wav"
                                         << "read" << 1;
    QTest::newRow("stat() and read() take 100 ms") << "tick.wav"
                                                   << "stat,read" << 1;
    QTest::newRow("64 KB Vorbis tick") << HostileFiles::BigVorbisTick << "" << 1;
    QTest::newRow("16 GB sparse file after an Ogg header") << HostileFiles::HugeOgg << "" << Sweeps;
}

void tst_SoundService::everyTickPlays()
{
    QFETCH(QString, file);
    QFETCH(QString, slowCalls);
    QFETCH(int, ownFrom);
    tamakazu_slow_configure(path(file).c_str(), slowCalls.toLatin1().constData(), 100);
    auto counts = std::make_shared<CountingOutput::Counts>();
    SoundService service(std::make_unique<CountingOutput>(counts));
    int own[Sweeps] = {};
    auto next = std::chrono::steady_clock::now();
    for (int s = 0; s < Sweeps; ++s) {
        const int playsBefore = counts->plays, alertsBefore = counts->alerts;
        for (int i = 0; i < Sweep::Steps; ++i) {
            service.play(path(file));
            std::this_thread::sleep_until(next += std::chrono::milliseconds(50));
        }
        QCOMPARE(counts->plays - playsBefore, Sweep::Steps);
        own[s] = Sweep::Steps - (counts->alerts - alertsBefore);
    }
    for (int s = ownFrom; s < Sweeps; ++s)
        QCOMPARE(own[s], Sweep::Steps);
}

void tst_SoundService::endsWithoutWaiting_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("slowCalls");
    QTest::addColumn<int>("slowMs");
    QTest::newRow("stat() hangs for 8 s") << "tick.wav"
                                          << "stat" << 8000;
    QTest::newRow("read() hangs for 8 s") << "tick.wav"
                                          << "read" << 8000;
    QTest::newRow("decoding a 16 GB sparse file") << HostileFiles::HugeOgg << "" << 0;
}

void tst_SoundService::endsWithoutWaiting()
{
    QFETCH(QString, file);
    QFETCH(QString, slowCalls);
    QFETCH(int, slowMs);
    tamakazu_slow_configure(path(file).c_str(), slowCalls.toLatin1().constData(), slowMs);
    auto counts = std::make_shared<CountingOutput::Counts>();
    QElapsedTimer clock;
    {
        SoundService service(std::make_unique<CountingOutput>(counts));
        service.play(path(file));
        // The alert plays while the file is still being looked at.
        QTRY_COMPARE(counts->alerts.load(), 1);
        QTest::qWait(300); // time for it to be deep in the slow call when the service ends
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(tst_SoundService)
#include "tst_soundservice.moc"
