#ifndef SETUP_H
#define SETUP_H

class QWidget;

// What the program sets up once for all its windows, at its start.
namespace Setup {

// Before the application object: settings read from the environment.
void beforeApplication();

// After the application object: the application's icon and desktop entry.
void application();

// Starts loading the sound once the window has painted for the first time.
void loadSoundAfterFirstPaint(QWidget *window);

} // namespace Setup

#endif
