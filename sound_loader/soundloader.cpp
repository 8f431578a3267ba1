#include "soundloader.h"

#include "modulefile.h"
#include "soundmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct SoundLoader::Loader
{
    void start(std::shared_ptr<Loader> self)
    {
        if (loading)
            return;
        loading = true;
        try {
            std::thread(&Loader::run, std::move(self)).detach();
        } catch (const std::system_error &error) {
            // loading stays set: the program runs silently and says so this once.
            loaded = true;
            std::fprintf(stderr, "tamakazu: no sound: cannot start the sound thread: %s\n",
                         error.what());
            std::vector<SoundRequest>().swap(pending);
            handOverReady();
        }
    }

    // Once the module is in, its player tells; without one there is nothing to wait for.
    void handOverReady()
    {
        if (SoundPlayer *in = player.load(std::memory_order_relaxed))
            in->setReadyCallback(std::move(ready));
        else if (ready)
            ready();
        ready = nullptr;
    }

    static void run(std::shared_ptr<Loader> self)
    {
        SoundPlayer *in = open(self->files);
        std::lock_guard lock(self->mutex);
        self->loaded = true;
        for (const SoundRequest &request : self->pending)
            if (in)
                in->ask(request);
        std::vector<SoundRequest>().swap(self->pending);
        // Told only once what waited is handed on, so that no request overtakes them.
        self->player.store(in, std::memory_order_release);
        self->handOverReady();
    }

    static SoundPlayer *open(const QStringList &files)
    {
        QString why = QStringLiteral("not found");
        for (const QString &file : files) {
            if (!QFileInfo::exists(file))
                continue;
            why = QString::fromStdString(ModuleFile::damage(QFile::encodeName(file).constData()));
            if (!why.isEmpty())
                continue;
            QLibrary library(file);
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            using Entry = SoundPlayer *(*)();
            if (auto entry = reinterpret_cast<Entry>(library.resolve(TAMAKAZU_SOUND_ENTRY)))
                return entry();
            why = library.errorString();
        }
        std::fprintf(stderr, "tamakazu: no sound: cannot load %s: %s\n", TAMAKAZU_MODULE_FILE,
                     qPrintable(why));
        return nullptr;
    }

    // Once set, the module's player is read without the lock: a tick then takes only the
    // player's own.
    std::atomic<SoundPlayer *> player = nullptr;
    std::mutex mutex;
    QStringList files;
    bool loading = false;
    bool loaded = false; // or failed to
    std::vector<SoundRequest> pending; // asked for while loading; none once it has ended
    std::function<void()> ready; // until the module is in
};

SoundLoader::SoundLoader(const QString &moduleFolder) : m_loader(std::make_shared<Loader>())
{
    const QString module = QStringLiteral(TAMAKAZU_MODULE_FILE);
    if (!moduleFolder.isEmpty()) {
        m_loader->files = {QDir(moduleFolder).filePath(module)};
        return;
    }
    m_loader->files = moduleFiles(QCoreApplication::applicationDirPath());
}

QStringList SoundLoader::moduleFiles(const QString &programFolder)
{
    // lib/tamakazu/modules under each of the platform's roots.
    const QDir folder(programFolder);
    QStringList files;
    for (const std::string &root : ModuleFile::programRoots())
        files.append(QDir::cleanPath(
            folder.filePath(QString::fromStdString(root)
                            + QStringLiteral("/" TAMAKAZU_MODULE_DIR "/" TAMAKAZU_MODULE_FILE))));
    return files;
}

void SoundLoader::ask(SoundRequest request)
{
    SoundPlayer *in = m_loader->player.load(std::memory_order_acquire);
    if (!in) {
        std::lock_guard lock(m_loader->mutex);
        in = m_loader->player.load(std::memory_order_relaxed);
        if (!in) {
            // Without sound for good, nothing is kept: a long session would pile them up.
            if (!m_loader->loaded) {
                SoundRequest::queue(m_loader->pending, std::move(request));
                m_loader->start(m_loader);
            }
            return;
        }
    }
    in->ask(std::move(request));
}

size_t SoundLoader::waiting() const
{
    std::lock_guard lock(m_loader->mutex);
    return m_loader->pending.size();
}

std::optional<std::chrono::nanoseconds> SoundLoader::lead() const
{
    if (SoundPlayer *in = m_loader->player.load(std::memory_order_acquire))
        return in->lead();
    std::lock_guard lock(m_loader->mutex);
    if (SoundPlayer *in = m_loader->player.load(std::memory_order_relaxed))
        return in->lead();
    // Without sound for good: nothing to wait for; still loading: nothing to tell yet.
    if (m_loader->loaded)
        return std::chrono::nanoseconds{};
    return std::nullopt;
}

void SoundLoader::setReadyCallback(std::function<void()> ready)
{
    // Under the lock: the callback is handed over once, whichever comes first.
    std::lock_guard lock(m_loader->mutex);
    if (SoundPlayer *in = m_loader->player.load(std::memory_order_relaxed)) {
        in->setReadyCallback(std::move(ready));
        return;
    }
    m_loader->ready = std::move(ready);
    if (m_loader->loaded)
        m_loader->handOverReady();
}
