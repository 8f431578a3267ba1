#ifndef WINDOWPLACEMENT_H
#define WINDOWPLACEMENT_H

class QWidget;

// Where top-level windows go on the screen.
namespace WindowPlacement {

// Places a top-level window, frame included, in the middle of its screen's free area when it
// first shows, and again when the window manager's frame becomes known. A window larger than
// the area keeps its top-left corner on the screen. Called once for each window, as it is made.
void centreOnScreen(QWidget *window);

} // namespace WindowPlacement

#endif
