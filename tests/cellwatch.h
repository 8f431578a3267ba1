#ifndef CELLWATCH_H
#define CELLWATCH_H

#include <QList>
#include <QRect>

#include <atomic>
#include <thread>
#include <vector>

// When each step of a sweep reaches the X server: a thread with a connection of its own reads
// the pixels of the cell due to light next (xcb GetImage, some thousands of times a second) and
// times, on CLOCK_MONOTONIC, the moment it turns cyan; the last step is the moment the last cell
// leaves cyan.
class CellWatch
{
public:
    // The board's cells, in screen coordinates, in the sweep's order.
    explicit CellWatch(const QList<QRect> &cells);
    ~CellWatch();

    void start();
    // Waits (at most the given seconds) until step k (from 0) is seen; its time, or NaN.
    double waitForStep(int k, double seconds);
    // Waits (at most the given seconds) for the sweep's last step; the times of the steps seen.
    std::vector<double> finish(double seconds);
    // Polls of the screen per second, over the watch.
    double pollRate() const { return m_pollRate; }

private:
    void run();

    QList<QRect> m_cells;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seen{0};
    std::vector<double> m_times;
    double m_pollRate = 0;
};

#endif
