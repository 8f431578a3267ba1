#include "systemrandomsource.h"

#include <chrono>

SystemRandomSource::SystemRandomSource() = default;

SystemRandomSource::SystemRandomSource(std::uint32_t seed) : m_engine(seed) { }

void SystemRandomSource::reseed()
{
    // The clock alone would give two programs started together the same draws.
    std::random_device entropy;
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq seq{entropy(),
                      entropy(),
                      entropy(),
                      entropy(),
                      static_cast<std::uint32_t>(now),
                      static_cast<std::uint32_t>(now >> 32)};
    m_engine.seed(seq);
}

float SystemRandomSource::next()
{
    // 24 random bits fill a float's mantissa exactly; the largest value is 1 - 2^-24, never 1.
    return static_cast<float>(m_engine() >> 8) * 0x1p-24f;
}
