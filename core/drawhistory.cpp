/*
 * Queues results, dropping the oldest once full, and formats them only when the text is asked for.
 */
#include "drawhistory.h"

#include "lineend.h"
#include "numbertext.h"

void DrawHistory::add(const Draw::Numbers &ascending)
{
    // Making room before the push keeps the size within Bound.
    if (m_results.size() == Bound)
        m_results.pop_front();
    m_results.push_back(ascending);
}

QString DrawHistory::text() const
{
    QString text;
    for (const Draw::Numbers &result : m_results) {
        text += NumberText::result(result);
        text += LineEnd::text();
    }
    return text;
}
