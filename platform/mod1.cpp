#include "mod1.h"

#include "platform/sound/soundmodule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Loads the sound module on a thread of its own and holds the newest request until it is in,
// so a tick asked for while it loads still sounds once it is.
class SoundModule
{
public:
    static SoundModule &instance()
    {
        // Never destroyed: the loader thread may still run when the program ends.
        static SoundModule *module = new SoundModule;
        return *module;
    }

    void load()
    {
        std::lock_guard lock(m_mutex);
        startLoading();
    }

    void play(const char *fileName, bool fallback)
    {
        std::lock_guard lock(m_mutex);
        if (m_calls) {
            m_calls->play(fileName, fallback);
            return;
        }
        m_pending = Request{fileName ? std::string(fileName) : std::string(), fallback, !fileName};
        startLoading();
    }

private:
    struct Request
    {
        std::string fileName;
        bool fallback = true;
        bool stop = false;
    };

    void startLoading()
    {
        if (m_loading)
            return;
        m_loading = true;
        std::thread(&SoundModule::run, this).detach();
    }

    void run()
    {
        const SoundModuleCalls *calls = open();
        if (calls)
            calls->start();
        std::lock_guard lock(m_mutex);
        m_calls = calls;
        if (m_calls && m_pending) {
            if (m_pending->stop)
                m_calls->stop();
            else
                m_calls->play(m_pending->fileName.c_str(), m_pending->fallback);
        }
        m_pending.reset();
    }

    // Installed, the module is in ../lib/tamakazu/modules from the program's folder; in the
    // build tree, in lib/tamakazu/modules beside the program (so also ../ from tests/).
    static const SoundModuleCalls *open()
    {
        std::error_code error;
        const std::filesystem::path folder
            = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        std::string why = "not found";
        for (const char *up : {"..", "."}) {
            const std::filesystem::path file
                = folder / up / TAMAKAZU_MODULE_DIR / TAMAKAZU_MODULE_FILE;
            if (!std::filesystem::exists(file, error))
                continue;
            void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                why = dlerror();
                continue;
            }
            using Entry = const SoundModuleCalls *(*)();
            if (auto entry = reinterpret_cast<Entry>(dlsym(handle, TAMAKAZU_SOUND_ENTRY)))
                return entry();
            why = dlerror();
        }
        std::fprintf(stderr, "tamakazu: no sound: cannot load %s: %s\n", TAMAKAZU_MODULE_FILE,
                     why.c_str());
        return nullptr;
    }

    std::mutex m_mutex;
    bool m_loading = false;
    const SoundModuleCalls *m_calls = nullptr;
    std::optional<Request> m_pending;
};

} // namespace

namespace Mod1 {

void loadSound()
{
    SoundModule::instance().load();
}

int PlaySoundA(const char *pszSound, void *, unsigned fdwSound)
{
    SoundModule::instance().play(pszSound, !(fdwSound & SND_NODEFAULT));
    return 1;
}

} // namespace Mod1
