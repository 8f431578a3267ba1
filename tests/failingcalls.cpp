// Preloaded into the program (LD_PRELOAD) to make one call of the platform fail: TAMAKAZU_FAIL_CALL
// names it, "pthread_create" (fails with EAGAIN, as a thread limit would) or "pw_stream_connect"
// (fails with -EIO, as a PipeWire that refuses the stream). With TAMAKAZU_FAIL_CALLER set, only
// calls made from a library whose path contains it fail ("libstdc++" for std::thread).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pipewire/stream.h>
#include <pthread.h>

namespace {

bool failing(const char *call, void *caller)
{
    const char *name = std::getenv("TAMAKAZU_FAIL_CALL");
    if (!name || std::strcmp(name, call) != 0)
        return false;
    const char *from = std::getenv("TAMAKAZU_FAIL_CALLER");
    if (!from || !*from)
        return true;
    Dl_info info{};
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, from);
}

template<typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The program's sound module loads libpipewire privately (RTLD_LOCAL), where RTLD_NEXT does not
// look: the library itself is asked, as it is loaded by the time it is called.
template<typename F> F inLibrary(const char *library, const char *name)
{
    void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

} // namespace

extern "C" {

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*run)(void *),
                   void *argument)
{
    if (failing("pthread_create", __builtin_return_address(0)))
        return EAGAIN;
    static auto real = next<decltype(&pthread_create)>("pthread_create");
    return real(thread, attributes, run, argument);
}

int pw_stream_connect(pw_stream *stream, pw_direction direction, uint32_t target,
                      pw_stream_flags flags, const spa_pod **params, uint32_t count)
{
    if (failing("pw_stream_connect", __builtin_return_address(0)))
        return -EIO;
    static auto real
        = inLibrary<decltype(&pw_stream_connect)>("libpipewire-0.3.so.0", "pw_stream_connect");
    return real ? real(stream, direction, target, flags, params, count) : -ENOSYS;
}
}
