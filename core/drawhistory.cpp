#include "drawhistory.h"

#include "numbertext.h"

namespace {
// What the programs the text is pasted into split it at.
#ifdef Q_OS_WIN
constexpr QStringView LineEnd = u"\r\n";
#else
constexpr QStringView LineEnd = u"\n";
#endif
} // namespace

void DrawHistory::add(const Draw::Numbers &ascending)
{
    if (m_results.size() == Bound)
        m_results.pop_front();
    m_results.push_back(ascending);
}

QString DrawHistory::text() const
{
    QString text;
    for (const Draw::Numbers &result : m_results) {
        text += NumberText::result(result);
        text += LineEnd;
    }
    return text;
}
