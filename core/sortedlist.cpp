/*
 * Inserts each text by binary search, after any equal ones.
 */
#include "sortedlist.h"

#include <algorithm>

void SortedList::addItem(const QString &text)
{
    m_items.insert(std::upper_bound(m_items.begin(), m_items.end(), text), text);
}
