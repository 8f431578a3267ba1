// Preloaded into a process (LD_PRELOAD) to make one file slow, as on a hung network folder:
// calls on the path named by TAMAKAZU_SLOW_PATH, or on a descriptor opened on it, wait
// TAMAKAZU_SLOW_MS milliseconds (100 unless told) first. TAMAKAZU_SLOW_CALLS says which:
// "stat" (stat, lstat, fstat, fstatat, statx), "read" (read, pread, lseek) or both. A test in
// the preloaded process may change all three with tamakazu_slow_configure().
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Guards target alone; the flags, the delay and the marks are atomics, read without it.
std::mutex configMutex;
char target[PATH_MAX];
std::atomic<bool> slowStat{false};
std::atomic<bool> slowRead{false};
std::atomic<int> delayMs{100};
constexpr int MaxFd = 65536;
// Indexed by descriptor: set while it is open on the target. Descriptors from MaxFd up are never
// slowed.
std::atomic<bool> tracked[MaxFd];

// An empty target matches no path, so a null path turns the slowing off. A delay of zero or less
// becomes 100. Clearing the marks means that a descriptor opened earlier is no longer slow, even
// on the same file: it has to be opened again after the change.
void configure(const char *path, const char *calls, int ms)
{
    std::lock_guard lock(configMutex);
    target[0] = '\0';
    // A file that does not exist yet cannot be resolved, so its path is kept as given; it matches
    // later only if it is already absolute and free of links.
    if (path && !realpath(path, target))
        std::strncpy(target, path, sizeof target - 1);
    slowStat = calls && std::strstr(calls, "stat");
    slowRead = calls && std::strstr(calls, "read");
    delayMs = ms > 0 ? ms : 100;
    for (auto &t : tracked)
        t = false;
}

// Runs as the library is loaded, before main(). A delay that is not a number reads as 0 and so
// becomes 100.
__attribute__((constructor)) void fromEnvironment()
{
    const char *ms = std::getenv("TAMAKAZU_SLOW_MS");
    configure(std::getenv("TAMAKAZU_SLOW_PATH"), std::getenv("TAMAKAZU_SLOW_CALLS"),
              ms ? std::atoi(ms) : 100);
}

// Compares resolved paths, so a relative path or a link that leads to the target matches too: with
// /tmp/tick.wav as target, /tmp/a/../tick.wav is slow if /tmp/a exists. The lock is taken only for
// the comparison, not while the path is resolved.
bool isTarget(const char *path)
{
    if (!path)
        return false;
    // The caller's errno must survive: a failed lookup here would otherwise show up as an error of
    // the call being wrapped.
    const int saved = errno;
    char resolved[PATH_MAX];
    const bool found = realpath(path, resolved);
    errno = saved;
    std::lock_guard lock(configMutex);
    return target[0] && found && std::strcmp(resolved, target) == 0;
}

// The range is checked first, so that -1 from a failed open never indexes the array.
bool isTargetFd(int fd)
{
    return fd >= 0 && fd < MaxFd && tracked[fd];
}

void wait()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
}

// Writes false for other files as well, so a reused descriptor number does not keep an old mark.
void track(int fd, const char *path)
{
    if (fd >= 0 && fd < MaxFd)
        tracked[fd] = isTarget(path);
}

// RTLD_NEXT looks past this library for the next definition, the C library's; calling the function
// by its plain name would come back to the wrapper for ever.
template<typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// C linkage keeps the name unmangled, so that a test can look it up with dlsym().
void tamakazu_slow_configure(const char *path, const char *calls, int ms)
{
    configure(path, calls, ms);
}

// Needs a parameter called path in the function using it. The flag is tested first, so paths are
// resolved only while stat calls are to be slow. The wait precedes the real call, whose result
// thus shows the file as it is after the delay. The real function is looked up once, at the first
// call, and kept.
#define SLOW_PATH_CALL(name, ...)                                                                  \
    if (slowStat && isTarget(path))                                                                \
        wait();                                                                                    \
    static auto real = next<decltype(&name)>(#name);                                               \
    return real(__VA_ARGS__);

int stat(const char *path, struct stat *st)
{
    SLOW_PATH_CALL(stat, path, st)
}
// Programs built for large files may call the 64-bit names, so both forms are wrapped.
int stat64(const char *path, struct stat64 *st)
{
    SLOW_PATH_CALL(stat64, path, st)
}
// The match follows links although the real call does not: asking about a link to the target waits
// too.
int lstat(const char *path, struct stat *st)
{
    SLOW_PATH_CALL(lstat, path, st)
}
int lstat64(const char *path, struct stat64 *st)
{
    SLOW_PATH_CALL(lstat64, path, st)
}
int fstatat(int dir, const char *path, struct stat *st, int flags)
{
    SLOW_PATH_CALL(fstatat, dir, path, st, flags)
}
int fstatat64(int dir, const char *path, struct stat64 *st, int flags)
{
    SLOW_PATH_CALL(fstatat64, dir, path, st, flags)
}
int statx(int dir, const char *path, int flags, unsigned mask, struct statx *st)
{
    SLOW_PATH_CALL(statx, dir, path, flags, mask, st)
}

// The same for calls on a descriptor, which has to be called fd; kind is the flag that turns the
// wait on. Only the mark is looked up, so no path is resolved.
#define SLOW_FD_CALL(kind, name, ...)                                                              \
    if (kind && isTargetFd(fd))                                                                    \
        wait();                                                                                    \
    static auto real = next<decltype(&name)>(#name);                                               \
    return real(__VA_ARGS__);

int fstat(int fd, struct stat *st)
{
    SLOW_FD_CALL(slowStat, fstat, fd, st)
}
// Each call waits on its own, so the delay adds up: ten reads at 100 ms take at least a second,
// and a seek before each doubles that.
int fstat64(int fd, struct stat64 *st){SLOW_FD_CALL(slowStat, fstat64, fd, st)} ssize_t
    read(int fd, void *buffer,
         size_t count){SLOW_FD_CALL(slowRead, read, fd, buffer, count)} ssize_t
    pread(int fd, void *buffer, size_t count,
          off_t at){SLOW_FD_CALL(slowRead, pread, fd, buffer, count, at)} ssize_t
    pread64(int fd, void *buffer, size_t count,
            off64_t at){SLOW_FD_CALL(slowRead, pread64, fd, buffer, count, at)} off_t
    lseek(int fd, off_t offset,
          int whence){SLOW_FD_CALL(slowRead, lseek, fd, offset, whence)} off64_t
    lseek64(int fd, off64_t offset, int whence)
{
    SLOW_FD_CALL(slowRead, lseek64, fd, offset, whence)
}

// Opening does not wait itself; it only marks the descriptor for later calls. The mode is fetched
// only where the flags announce one, as reading an argument that was not passed is undefined;
// otherwise 0 is handed on and ignored.
#define TRACKED_OPEN(name, ...)                                                                    \
    mode_t mode = 0;                                                                               \
    if (flags & (O_CREAT | O_TMPFILE)) {                                                           \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = va_arg(args, mode_t);                                                               \
        va_end(args);                                                                              \
    }                                                                                              \
    static auto real = next<decltype(&name)>(#name);                                               \
    const int fd = real(__VA_ARGS__, mode);                                                        \
    track(fd, path);                                                                               \
    return fd;

int open(const char *path, int flags, ...)
{
    TRACKED_OPEN(open, path, flags)
}
int open64(const char *path, int flags, ...)
{
    TRACKED_OPEN(open64, path, flags)
}
int openat(int dir, const char *path, int flags, ...)
{
    TRACKED_OPEN(openat, dir, path, flags)
}
int openat64(int dir, const char *path, int flags, ...)
{
    TRACKED_OPEN(openat64, dir, path, flags)
}

int close(int fd)
{
    // Cleared before the real close: once that returns, another thread may be given the same
    // number for the target, and clearing then would wipe its new mark.
    if (fd >= 0 && fd < MaxFd)
        tracked[fd] = false;
    static auto real = next<decltype(&close)>("close");
    return real(fd);
}
}
