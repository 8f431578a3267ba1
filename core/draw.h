#ifndef DRAW_H
#define DRAW_H

#include <array>

class RandomSource;

// The draw of six distinct numbers from 1 to 43.
namespace Draw {

constexpr int Lowest = 1;
constexpr int Highest = 43;
constexpr int Count = 6;

using Numbers = std::array<short, Count>;

// The number a random value r (0 <= r < 1) stands for.
short numberFor(float r);

// Six distinct numbers in the order they were drawn; a value already drawn is drawn again.
Numbers six(RandomSource &random);

} // namespace Draw

#endif
