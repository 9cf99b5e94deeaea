#include "engine/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The kernel takes no wide vector across the call (as the engine's do).
OQ_LANES void fourSinesAt(const double* x, float* out)
{
    oq::store(out, oq::floatSines<4>(oq::load<4>(x)));
}

OQ_WIDE void fourSines(const double* x, float* out)
{
    fourSinesAt(x, out);
}

// The fast sines stand in for the library's in the LFOs and windows, so they
// must give its results to the bit: at random phases, at the quadrant edges
// where the polynomial changes, and through both vector widths.
TEST(Maths, FloatSineEqualsTheLibrarySine)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        double p = phase(rng);
        if (i % 4 == 1)
            p = (double) (i % 4096) / 4096.0; // quarter turns and their neighbours
        if (i % 4 == 2)
            p = std::nextafter((double) (i % 8) / 8.0, 1.0);
        for (const double x : { oq::twoPi * p, oq::chainTwoPi * p }) {
            const float expected = (float) std::sin(x);
            ASSERT_EQ(oq::floatSine(x), expected) << x;
            const oq::Four two = oq::floatSines<2>(oq::Doubles<2>{ x, x * 0.5 });
            ASSERT_EQ(two[0], expected) << x;
            ASSERT_EQ(two[1], (float) std::sin(x * 0.5)) << x;
            if (oq::useWideSimd()) {
                const double xs[4] = { x, x * 0.5, x * 0.75, x * 0.25 };
                float four[4];
                fourSines(xs, four);
                ASSERT_EQ(four[0], expected) << x;
                ASSERT_EQ(four[3], (float) std::sin(x * 0.25)) << x;
            }
        }
    }
}

TEST(Maths, TruncateClampedLimitsBeforeConverting)
{
    const struct {
        float x;
        int expected;
    } cases[] = { { 2.9f, 2 }, { 1.0f, 1 }, { 0.5f, 1 }, { -7.0f, 1 }, { 11.0f, 10 }, { 1e30f, 10 },
                  { std::nanf(""), 1 }, { 10.0f, 10 } };
    for (const auto& c : cases)
        EXPECT_EQ(oq::truncateClamped(c.x, 1, 10), c.expected) << c.x;
}

TEST(Maths, AdvancePhaseWrapsBySubtractingOne)
{
    double phase = 0.75;
    oq::advancePhase(phase, 0.25f);
    EXPECT_EQ(phase, 0.0);
    phase = 0.9;
    oq::advancePhase(phase, 0.3f);
    EXPECT_EQ(phase, 0.9 + (double) 0.3f - 1.0);
}

} // namespace
