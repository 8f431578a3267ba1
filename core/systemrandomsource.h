#ifndef SYSTEMRANDOMSOURCE_H
#define SYSTEMRANDOMSOURCE_H

#include "randomsource.h"

#include <cstdint>
#include <random>

// Mersenne Twister seeded from the clock and the operating system's entropy.
class SystemRandomSource : public RandomSource
{
public:
    SystemRandomSource();
    explicit SystemRandomSource(std::uint32_t seed);

    void reseed() override;
    float next() override;

private:
    std::mt19937 m_engine;
};

#endif
