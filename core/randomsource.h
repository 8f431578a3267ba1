#ifndef RANDOMSOURCE_H
#define RANDOMSOURCE_H

// A pseudo-random source as the draw uses it; tests put a scripted one in its place.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    // Starts a new sequence from the clock.
    virtual void reseed() = 0;

    // The next value r, uniformly spread, 0 <= r < 1.
    virtual float next() = 0;
};

#endif
