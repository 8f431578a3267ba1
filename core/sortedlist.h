#ifndef SORTEDLIST_H
#define SORTEDLIST_H

#include <QStringList>

// A list that keeps its texts in ascending order, as a sorted list box does.
class SortedList
{
public:
    void clear() { m_items.clear(); }
    void addItem(const QString &text);
    QString item(int index) const { return m_items.value(index); }
    int count() const { return static_cast<int>(m_items.size()); }
    const QStringList &items() const { return m_items; }

private:
    QStringList m_items;
};

#endif
