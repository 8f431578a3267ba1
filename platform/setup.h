#ifndef SETUP_H
#define SETUP_H

// What the program sets up once for all its windows, at its start.
namespace Setup {

// Before the application object: settings read from the environment.
void beforeApplication();

// After the application object: the application's icon and desktop entry.
void application();

// Starts loading the sound, off the GUI thread, at the first key or mouse button pressed, or when
// a screen reader attaches: the window shows without it, and it stays out of memory until it may
// be wanted.
void loadSoundOnFirstInput();

} // namespace Setup

#endif
