/*
 * Moves a highlight over the board by a counter: start() loads a draw, then 44 calls of advance()
 * complete the sweep.
 */
#include "sweep.h"

#include "numbertext.h"

#include <algorithm>

void Sweep::start(const Draw::Numbers &drawn)
{
    m_drawn = drawn;
    m_ascending = drawn;
    std::sort(m_ascending.begin(), m_ascending.end());
    m_next = 0;
    m_running = true;
}

Sweep::Step Sweep::advance()
{
    Step step;
    step.index = m_next;
    step.last = m_next == Steps - 1;
    if (!step.last)
        step.lit = m_next;
    // Step 0 leaves no cell; step 43 lights none and leaves cell 42, which shows number 43.
    if (m_next > 0) {
        step.left = m_next - 1;
        step.leftDrawn = isDrawn(step.left + 1);
    }
    if (step.last) {
        m_next = 0;
        m_running = false;
    } else {
        ++m_next;
    }
    return step;
}

bool Sweep::isDrawn(int number) const
{
    return std::find(m_drawn.begin(), m_drawn.end(), number) != m_drawn.end();
}

QString Sweep::result() const
{
    return NumberText::result(m_ascending);
}
