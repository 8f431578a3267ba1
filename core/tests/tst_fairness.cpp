#include "draw.h"
#include "systemrandomsource.h"

#include <QTest>

#include <array>
#include <cmath>

// A million draws from the real source: every number and every pair of numbers must come up
// as often as chance allows.
class tst_Fairness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numbersAreEquallyLikely();
    void pairsAreEquallyLikely();

private:
    // The chi-square value that a fair source exceeds with probability 1e-4 (Wilson-Hilferty).
    static double critical(int degrees)
    {
        const double z = 3.719;
        const double k = degrees;
        return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
    }

    static constexpr int Draws = 1000000;
    // Indexed by the number itself.
    std::array<long, Draw::Highest + 1> m_numbers{};
    std::array<std::array<long, Draw::Highest + 1>, Draw::Highest + 1> m_pairs{};
};

void tst_Fairness::initTestCase()
{
    SystemRandomSource random(20261220);
    for (int d = 0; d < Draws; ++d) {
        const Draw::Numbers six = Draw::six(random);
        for (int i = 0; i < Draw::Count; ++i) {
            QVERIFY(six[i] >= Draw::Lowest && six[i] <= Draw::Highest);
            ++m_numbers[six[i]];
            for (int j = i + 1; j < Draw::Count; ++j) {
                QVERIFY(six[i] != six[j]);
                ++m_pairs[std::min(six[i], six[j])][std::max(six[i], six[j])];
            }
        }
    }
}

void tst_Fairness::numbersAreEquallyLikely()
{
    const double expected = Draws * double(Draw::Count) / Draw::Highest;
    double chi2 = 0;
    for (int n = Draw::Lowest; n <= Draw::Highest; ++n)
        chi2 += std::pow(m_numbers[n] - expected, 2) / expected;
    // Drawing without replacement makes the counts hang together: the plain statistic has mean
    // 43 - 6 = 37 instead of 42, so it is scaled back before the comparison.
    const double scaled = chi2 * 42 / 37;
    qInfo("numbers: chi2 %.1f (scaled %.1f), critical %.1f", chi2, scaled, critical(42));
    QVERIFY(scaled < critical(42));
    QVERIFY(scaled > 10); // a source that is too even is not random either
}

void tst_Fairness::pairsAreEquallyLikely()
{
    const double expected = Draws * 15.0 / 903;
    double chi2 = 0;
    for (int a = Draw::Lowest; a <= Draw::Highest; ++a)
        for (int b = a + 1; b <= Draw::Highest; ++b)
            chi2 += std::pow(m_pairs[a][b] - expected, 2) / expected;
    // Each pair indicator has variance p(1 - p) with p = 15/903: the mean is 903 - 15 = 888.
    const double scaled = chi2 * 902 / 888;
    qInfo("pairs: chi2 %.1f (scaled %.1f), critical %.1f", chi2, scaled, critical(902));
    QVERIFY(scaled < critical(902));
    QVERIFY(scaled > 700);
}

QTEST_APPLESS_MAIN(tst_Fairness)
#include "tst_fairness.moc"
