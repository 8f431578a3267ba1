#ifndef QUANTILE_H
#define QUANTILE_H

#include <algorithm>
#include <cmath>
#include <cstddef>

// The value at the share q of the sorted values (nearest rank: 0.5 the median, 1 the largest);
// none when there are no values.
template<class Values> double quantile(Values values, double q, double none = std::nan(""))
{
    if (values.empty())
        return none;
    std::sort(values.begin(), values.end());
    const auto size = std::size_t(values.size());
    return values[std::min(size - 1, std::size_t(q * double(size)))];
}

#endif
