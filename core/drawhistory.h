#ifndef DRAWHISTORY_H
#define DRAWHISTORY_H

#include "draw.h"

#include <QString>

#include <deque>

// The results drawn since the program started, oldest first, in memory only: a slip takes
// several lines, and its user copies them at once.
class DrawHistory
{
public:
    // A person draws tens; a key held on START draws one every few seconds for as long as it is
    // held.
    static constexpr int Bound = 1000;

    // A sweep's result, its numbers in ascending order; past the bound the oldest goes.
    void add(const Draw::Numbers &ascending);
    int size() const { return int(m_results.size()); }
    // Every result, oldest first, a line each as the result line shows it, each ended as this
    // platform ends a line of text.
    QString text() const;

private:
    // Twelve bytes a result, where its text would take some hundred.
    std::deque<Draw::Numbers> m_results;
};

#endif
