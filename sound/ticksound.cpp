/*
 * Passes sound requests on to a player that lives in a library loaded at run time, without making
 * the caller wait for the load. The first request starts a detached thread that looks for the
 * library, and until it is done requests collect in a list. The thread then publishes the player
 * and replays the list under one lock, so later requests, which go straight to the player, cannot
 * overtake earlier ones. If no library loads, requests make no sound and the lead is reported as
 * zero.
 */
#include "ticksound.h"

#include "modulefile.h"
#include "soundmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Owned jointly by the TickSound and the loading thread, so a TickSound destroyed during a load
// leaves the thread valid state to finish with.
struct TickSound::Loader
{
    struct Request
    {
        std::string fileName; // empty to stop, or to prepare
        std::chrono::steady_clock::time_point due;
        bool prepare = false;
    };

    // Call with mutex held. loading is never reset, so there is one attempt per Loader and a
    // failed one is not repeated.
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
            pending.clear();
            handOverReady();
        }
    }

    // Once the module is in, its player tells; without one there is nothing to wait for.
    void handOverReady()
    {
        if (player)
            player->setReadyCallback(std::move(ready));
        else if (ready)
            ready();
        // A moved-from std::function has an unspecified state, so it is emptied explicitly; a
        // second call then cannot tell twice.
        ready = nullptr;
    }

    static void run(std::shared_ptr<Loader> self)
    {
        // Done before taking the mutex: loading can be slow, and callers need the lock just to
        // queue a request.
        SoundPlayer *loaded = open(self->files);
        std::lock_guard lock(self->mutex);
        self->player = loaded;
        self->loaded = true;
        self->handOverReady();
        for (const Request &request : self->pending) {
            if (!self->player)
                break;
            if (request.prepare)
                self->player->prepare();
            else if (request.fileName.empty())
                self->player->stop();
            else
                self->player->playAt(request.fileName, request.due);
        }
        self->pending.clear();
    }

    static SoundPlayer *open(const QStringList &files)
    {
        QString why = QStringLiteral("not found");
        for (const QString &file : files) {
            if (!QFileInfo::exists(file))
                continue;
            // Checked before QLibrary maps the file; a damaged one is passed over and the next
            // folder tried. why keeps the reason from the last file that existed.
            why = QString::fromStdString(ModuleFile::damage(QFile::encodeName(file).constData()));
            if (!why.isEmpty())
                continue;
            QLibrary library(file);
            // Unresolved symbols make the load fail here, with an error to print, rather than at a
            // later call.
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            using Entry = SoundPlayer *(*)();
            // QLibrary's destructor does not unload, so the player's code stays mapped after
            // library goes out of scope.
            if (auto entry = reinterpret_cast<Entry>(library.resolve(TAMAKAZU_SOUND_ENTRY)))
                return entry();
            why = library.errorString();
        }
        std::fprintf(stderr, "tamakazu: no sound: cannot load %s: %s\n", TAMAKAZU_MODULE_FILE,
                     qPrintable(why));
        return nullptr;
    }

    std::mutex mutex;
    QStringList files;
    bool loading = false;
    bool loaded = false; // or failed to
    SoundPlayer *player = nullptr;
    std::vector<Request> pending; // asked for while loading; a stop drops those before it
    std::function<void()> ready; // until the module is in
};

TickSound::TickSound(const QString &moduleFolder) : m_loader(std::make_shared<Loader>())
{
    const QString module = QStringLiteral(TAMAKAZU_MODULE_FILE);
    if (!moduleFolder.isEmpty()) {
        m_loader->files = {QDir(moduleFolder).filePath(module)};
        return;
    }
    m_loader->files = moduleFiles(QCoreApplication::applicationDirPath());
}

QStringList TickSound::moduleFiles(const QString &programFolder)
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

void TickSound::load()
{
    std::lock_guard lock(m_loader->mutex);
    m_loader->start(m_loader);
}

void TickSound::playAt(const std::string &fileName, std::chrono::steady_clock::time_point due)
{
    std::lock_guard lock(m_loader->mutex);
    if (m_loader->player) {
        m_loader->player->playAt(fileName, due);
        return;
    }
    // Queued before start(), so that if the thread cannot be created this request is cleared with
    // the rest.
    m_loader->pending.push_back(Loader::Request{fileName, due});
    m_loader->start(m_loader);
}

void TickSound::stop()
{
    std::lock_guard lock(m_loader->mutex);
    if (m_loader->player) {
        m_loader->player->stop();
        return;
    }
    // Replaces the whole list: 44 plays, a stop and another play leave two requests, the stop and
    // the last play.
    m_loader->pending.assign(1, Loader::Request{});
    m_loader->start(m_loader);
}

void TickSound::prepare()
{
    std::lock_guard lock(m_loader->mutex);
    if (m_loader->player) {
        m_loader->player->prepare();
        return;
    }
    m_loader->pending.push_back(Loader::Request{{}, {}, true});
    m_loader->start(m_loader);
}

// Empty while loading, zero once loading has failed, otherwise whatever the player reports.
std::optional<std::chrono::nanoseconds> TickSound::lead() const
{
    std::lock_guard lock(m_loader->mutex);
    if (m_loader->player)
        return m_loader->player->lead();
    // Without sound for good: nothing to wait for; still loading: nothing to tell yet.
    if (m_loader->loaded)
        return std::chrono::nanoseconds{};
    return std::nullopt;
}

void TickSound::setReadyCallback(std::function<void()> ready)
{
    std::lock_guard lock(m_loader->mutex);
    if (m_loader->player) {
        m_loader->player->setReadyCallback(std::move(ready));
        return;
    }
    // An empty function withdraws the earlier callback. If loading has already failed, a new one
    // is called at once, under the mutex, so it must not call back into this object.
    m_loader->ready = std::move(ready);
    if (m_loader->loaded)
        m_loader->handOverReady();
}
