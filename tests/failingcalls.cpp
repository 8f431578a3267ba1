// Preloaded into the program (LD_PRELOAD) to make one call of the platform fail, as a thread
// limit would: TAMAKAZU_FAIL_CALL names it, "pthread_create" (fails with EAGAIN). With
// TAMAKAZU_FAIL_CALLER set, only calls made from a library whose path contains it fail
// ("libstdc++" for std::thread).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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
}
