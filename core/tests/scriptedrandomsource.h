#ifndef SCRIPTEDRANDOMSOURCE_H
#define SCRIPTEDRANDOMSOURCE_H

#include "draw.h"
#include "randomsource.h"

#include <QList>

// Gives the values it was handed, in order, then starts over; counts reseeds and draws.
class ScriptedRandomSource : public RandomSource
{
public:
    explicit ScriptedRandomSource(QList<float> values) : m_values(std::move(values)) { }

    // The value that the draw turns into the number n.
    static float valueFor(int n) { return (n - Draw::Lowest + 0.5f) / Draw::Highest; }
    static QList<float> valuesFor(std::initializer_list<int> numbers)
    {
        QList<float> values;
        for (int n : numbers)
            values.append(valueFor(n));
        return values;
    }

    void reseed() override { ++reseeds; }
    float next() override
    {
        ++draws;
        return m_values.at(m_next++ % m_values.size());
    }

    int reseeds = 0;
    int draws = 0;

private:
    QList<float> m_values;
    qsizetype m_next = 0;
};

#endif
