#include "draw.h"

#include "randomsource.h"

#include <cmath>

namespace Draw {

short numberFor(float r)
{
    // In double, so that no rounding of 43 * r can reach 44.
    return static_cast<short>(std::floor((Highest - Lowest + 1) * static_cast<double>(r) + Lowest));
}

Numbers six(RandomSource &random)
{
    Numbers drawn{};
    for (int k = 0; k < Count; ++k) {
        bool duplicate;
        do {
            drawn[k] = numberFor(random.next());
            duplicate = false;
            for (int j = 0; j < k; ++j)
                duplicate = duplicate || drawn[j] == drawn[k];
        } while (duplicate);
    }
    return drawn;
}

} // namespace Draw
