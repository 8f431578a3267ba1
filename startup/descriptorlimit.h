#ifndef DESCRIPTORLIMIT_H
#define DESCRIPTORLIMIT_H

// What the program does when it may open only a few files.
namespace DescriptorLimit {

// Call before the application object. Qt's X11 windows are drawn through shared memory that the
// X server hands over as a descriptor; with the descriptor table full the kernel drops it, and
// the X connection waits for it for ever: a black window, keys and close box dead. With few
// descriptors the windows are drawn without it.
void drawWithoutSharedMemoryIfFew();

} // namespace DescriptorLimit

#endif
