#include "cellwatch.h"

#include <cstdio>
#include <cstdlib>

// Watches one cell of the screen (x y width height) until it lights cyan and goes out again,
// for the scripted measures: prints "watching" once its watch runs, then the moment the cell
// lit, in seconds on CLOCK_MONOTONIC (Python's time.monotonic()), or nothing within 10 s.
int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    CellWatch watch(
        {QRect(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]))});
    watch.start();
    std::printf("watching\n");
    std::fflush(stdout);
    const std::vector<double> steps = watch.finish(10);
    if (steps.empty())
        return 1;
    std::printf("%.6f\n", steps.front());
    return 0;
}
