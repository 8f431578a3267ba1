#ifndef SWEEP_H
#define SWEEP_H

#include "draw.h"

#include <QString>

#include <chrono>

// One pass of the highlight over the board after a draw: which cell each step lights, which cell
// it leaves and whether that one was drawn, and the result once the last step is done. It knows
// no widgets; the window draws what it says.
class Sweep
{
public:
    // One step per number, then the step that shows the result.
    static constexpr int Steps = Draw::Highest + 1;
    static constexpr std::chrono::milliseconds Interval{50};
    static constexpr int NoCell = -1;

    // What one step changes. Cells are counted from 0: cell i shows the number i + 1.
    struct Step
    {
        int index = 0;
        int lit = NoCell; // now highlighted
        int left = NoCell; // no longer highlighted
        bool leftDrawn = false; // the cell left shows a drawn number
        bool last = false; // the sweep is over and its result can be shown
        bool operator==(const Step &) const = default;
    };

    // A new sweep over the six numbers, as they were drawn.
    void start(const Draw::Numbers &drawn);
    bool isRunning() const { return m_running; }
    // The step advance() takes next; 0 at rest.
    int nextStep() const { return m_next; }
    Step advance();

    // The numbers in the order they were drawn, and in ascending order.
    const Draw::Numbers &drawn() const { return m_drawn; }
    const Draw::Numbers &ascending() const { return m_ascending; }
    bool isDrawn(int number) const;
    // The ascending numbers as two-digit texts, two spaces apart.
    QString result() const;

private:
    Draw::Numbers m_drawn{};
    Draw::Numbers m_ascending{};
    int m_next = 0;
    bool m_running = false;
};

#endif
