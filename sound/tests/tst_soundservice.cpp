#include "hostilefiles.h"
#include "soundfile.h"
#include "soundservice.h"
#include "sweep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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

// Writes down what the service hands it ("play N" for a sound due N ms after the clock's epoch,
// "stop", "prepare"); the first play holds the player thread until the test lets it go.
class HeldOutput : public SoundService::Output
{
public:
    struct Record
    {
        std::mutex mutex;
        std::condition_variable letGo;
        bool holding = true;
        bool held = false;
        QByteArrayList handed;
    };
    explicit HeldOutput(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
    void open() override { }
    void play(std::shared_ptr<const SoundFile::Samples>,
              std::chrono::steady_clock::time_point due) override
    {
        std::unique_lock lock(m_record->mutex);
        if (std::exchange(m_record->holding, false)) {
            m_record->held = true;
            m_record->letGo.notify_all();
            m_record->letGo.wait(lock, [&] { return !m_record->held; });
            return;
        }
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(due.time_since_epoch());
        m_record->handed.append("play " + QByteArray::number(qint64(ms.count())));
    }
    void stop() override { write("stop"); }
    void prepare() override { write("prepare"); }
    bool failed() const override { return false; }
    std::optional<std::chrono::nanoseconds> lead() const override
    {
        return std::chrono::nanoseconds{};
    }

private:
    void write(const QByteArray &request)
    {
        std::lock_guard lock(m_record->mutex);
        m_record->handed.append(request);
    }
    std::shared_ptr<Record> m_record;
};

// "play N" plays file due N ms after the clock's epoch; "stop", "prepare".
void ask(SoundPlayer &sound, const QByteArray &request, const std::string &file)
{
    if (request.startsWith("play "))
        sound.playAt(file,
                     std::chrono::steady_clock::time_point(
                         std::chrono::milliseconds(request.mid(5).toLongLong())));
    else if (request == "stop")
        sound.stop();
    else
        sound.prepare();
}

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
    void neverHoldsUpItsCaller_data();
    void neverHoldsUpItsCaller();
    void aStopTakesBackWhatWaited_data();
    void aStopTakesBackWhatWaited();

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
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.wav")));
    QCOMPARE(::mkfifo(path(QStringLiteral("pipe.wav")).c_str(), 0600), 0);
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

void tst_SoundService::neverHoldsUpItsCaller_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("the tick") << "tick.wav";
    QTest::newRow("missing") << "missing.wav";
    QTest::newRow("a named pipe") << "pipe.wav";
    QTest::newRow("a folder") << "folder.wav";
    QTest::newRow("a 16 GB sparse file") << HostileFiles::HugeOgg;
}

void tst_SoundService::neverHoldsUpItsCaller()
{
    // The platform's own output with no sound server: silent, and neither a sweep's worth of
    // requests nor the service's end waits on the file or the server.
    QFETCH(QString, file);
    QElapsedTimer clock;
    clock.start();
    {
        SoundService service;
        for (int i = 0; i < Sweep::Steps; ++i)
            service.play(path(file));
        QVERIFY(clock.elapsed() < 200);
    }
    QVERIFY(clock.elapsed() < 3000);
}

void tst_SoundService::aStopTakesBackWhatWaited_data()
{
    // Asked for while the output holds the player thread: "play N" due N ms after the epoch,
    // "stop", "prepare"; and what the output is handed once it lets go.
    QTest::addColumn<QByteArrayList>("asked");
    QTest::addColumn<QByteArrayList>("handed");
    QTest::newRow("ticks") << QByteArrayList{"play 1", "play 2"}
                           << QByteArrayList{"play 1", "play 2"};
    QTest::newRow("ticks, then a stop")
        << QByteArrayList{"play 1", "play 2", "play 3", "stop"} << QByteArrayList{"stop"};
    QTest::newRow("ticks, a stop, a tick") << QByteArrayList{"play 1", "prepare", "stop", "play 4"}
                                           << QByteArrayList{"stop", "play 4"};
}

void tst_SoundService::aStopTakesBackWhatWaited()
{
    QFETCH(QByteArrayList, asked);
    QFETCH(QByteArrayList, handed);
    auto record = std::make_shared<HeldOutput::Record>();
    SoundService service(std::make_unique<HeldOutput>(record));
    service.play(path(QStringLiteral("tick.wav")));
    {
        std::unique_lock lock(record->mutex);
        QVERIFY(
            record->letGo.wait_for(lock, std::chrono::seconds(10), [&] { return record->held; }));
    }
    for (const QByteArray &request : asked)
        ask(service, request, path(QStringLiteral("tick.wav")));
    {
        std::lock_guard lock(record->mutex);
        record->held = false;
    }
    record->letGo.notify_all();
    QTest::qWait(200);
    std::lock_guard lock(record->mutex);
    QCOMPARE(record->handed, handed);
}

QTEST_GUILESS_MAIN(tst_SoundService)
#include "tst_soundservice.moc"
