#ifndef AVSYNC_H
#define AVSYNC_H

// Sound against picture: when each tick of a sweep starts at the sink against when its step's
// cell lights on the X server, both on CLOCK_MONOTONIC, for freshly started programs idle and
// with every core busy, and around a freeze of the whole process mid-sweep. Prints a Markdown
// table; runs inside tests/session.sh.
namespace AvSync {

void report(int cores, int programs, int sweeps);
// START to the first cyan cell, sweeps 1 to 3 of fresh programs, with nothing recording.
void reportStart(int cores, int programs);
// The sound server frozen, and killed and started again, mid-sweep.
void reportServerFaults();

} // namespace AvSync

#endif
