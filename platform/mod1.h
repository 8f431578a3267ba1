#ifndef MOD1_H
#define MOD1_H

#include <functional>

// The sound call the windows use.
namespace Mod1 {

inline constexpr unsigned SND_ASYNC = 0x0001;
inline constexpr unsigned SND_NODEFAULT = 0x0002;
inline constexpr unsigned SND_FILENAME = 0x00020000;

// Starts playing a wave file, named relative to the current folder, and returns at once. A new
// call cuts off a sound that still plays; a null name only stops it. A file that cannot be
// played gives the default alert sound unless SND_NODEFAULT is set. Returns nonzero when the
// request was taken.
int PlaySoundA(const char *pszSound, void *hmod, unsigned fdwSound);

// Loads the sound and connects to the sound server on a thread of its own, ahead of the first
// sound; the first PlaySoundA does the same when nothing has called it.
void loadSound();

// What the main window calls to play a sound; tests put a recorder in its place.
using PlaySoundFunction = std::function<int(const char *, void *, unsigned)>;

} // namespace Mod1

#endif
