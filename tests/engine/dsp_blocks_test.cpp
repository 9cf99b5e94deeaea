/*
 * Checks the small DSP blocks the chain is built from: the soft-clip curve, the Smoother's
 * exponential glide, Biquad low/high-pass coefficients and state handling, and the OnePole
 * coefficient and step. Where a test rebuilds the same float expression, it compares exactly
 * rather than with a tolerance.
 */
#include "engine/filters.h"
#include "engine/smoother.h"
#include "engine/soft_clip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SoftClip, Values)
{
    // Below the knee the listed values fit x - 4x³/27. For example, 0.5 - 0.0185 = 0.4815, and at
    // the knee 1.5 - 0.5 = 1.
    const struct { float x, y; } cases[] = {
        { 0.0f, 0.0f }, { 0.5f, 0.4814815f }, { 1.5f, 1.0f }, { 2.0f, 1.0f }, { 1e30f, 1.0f },
        { -7.0f, -1.0f }, { -1.5f, -1.0f }, { 1.0f, 1.0f - 0.14814815f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(oq::softClip(c.x), c.y) << c.x;
    // The curve must be exactly odd across the whole range, not just approximately.
    for (float x = -3.0f; x <= 3.0f; x += 0.0625f)
        EXPECT_EQ(oq::softClip(-x), -oq::softClip(x)) << "odd at " << x;
    // Continuous at the knee.
    EXPECT_NEAR(oq::softClip(1.4999f), 1.0f, 1e-6f);
}

TEST(Smoother, StepsTowardsTarget)
{
    oq::Smoother s;
    s.setTime(0.03f, 48000.0f);
    // 0.03 s at 48 kHz is a time constant of 1440 samples.
    EXPECT_EQ(s.coeff, std::exp(-1.0f / (0.03f * 48000.0f)));
    s.current = 0.0f;
    s.target = 1.0f;
    const float first = s.step();
    // Each step moves to (current - target) × coeff + target.
    EXPECT_EQ(first, (0.0f - 1.0f) * s.coeff + 1.0f);
    // After one time constant 63 % of the step is closed.
    for (int i = 1; i < 1440; ++i)
        s.step();
    // After 1440 steps in all, 1 - e⁻¹ ≈ 0.632 of the step is closed.
    EXPECT_NEAR(s.current, 1.0f - std::exp(-1.0f), 1e-3f);
    s.target = 5.0f;
    s.snap();
    EXPECT_EQ(s.current, 5.0f);

    // By the step formula, coeff 0 jumps straight to the target and coeff 1 holds the current
    // value forever.
    oq::Smoother instant { 0.0f, 3.0f, 0.0f };
    EXPECT_EQ(instant.step(), 3.0f);
    oq::Smoother frozen { 2.0f, 3.0f, 1.0f };
    EXPECT_EQ(frozen.step(), 2.0f);
    EXPECT_EQ(frozen.step(), 2.0f);
}

TEST(Biquad, DefaultPassesThrough)
{
    oq::Biquad b;
    for (float x : { 0.3f, -1.0f, 7.5f, 0.0f, 1e-20f }) {
        EXPECT_EQ(b.process(x), x);
        oq::OnePole p;
        EXPECT_EQ(p.process(x), x);
    }
    // The OnePole's default coefficient passes its input through unchanged.
    oq::OnePole follower;
    for (float x : { 0.3f, -1.0f, 7.5f })
        EXPECT_FLOAT_EQ(follower.process(x), x);
}

TEST(Biquad, CookbookCoefficients)
{
    // 1 kHz at 48 kHz with the engine's divisor 1.414.
    const float w0 = 6.2831855f * 1000.0f / 48000.0f;
    const float cs = std::cos(w0), sn = std::sin(w0);
    // With the standard cookbook alpha = sin w0 / (2Q), the divisor 1.414 means Q ≈ 0.707.
    const float alpha = sn / 1.414f, a0 = 1.0f + alpha;

    oq::Biquad lp;
    lp.setLowPass(1000.0f, 48000.0f, 1.414f);
    EXPECT_EQ(lp.b0, (1.0f - cs) * 0.5f / a0);
    EXPECT_EQ(lp.b1, (1.0f - cs) / a0);
    EXPECT_EQ(lp.b2, lp.b0);
    EXPECT_EQ(lp.a1, -2.0f * cs / a0);
    EXPECT_EQ(lp.a2, (1.0f - alpha) / a0);
    EXPECT_NEAR(lp.b0, 0.003916f, 1e-5f);

    oq::Biquad hp;
    hp.setHighPass(1000.0f, 48000.0f, 1.414f);
    EXPECT_EQ(hp.b0, (1.0f + cs) * 0.5f / a0);
    EXPECT_EQ(hp.b1, -(1.0f + cs) / a0);
    EXPECT_EQ(hp.b2, hp.b0);
    EXPECT_EQ(hp.a1, lp.a1);
    EXPECT_EQ(hp.a2, lp.a2);

    // Unity gain at DC for the low-pass, at Nyquist for the high-pass.
    EXPECT_NEAR((lp.b0 + lp.b1 + lp.b2) / (1.0f + lp.a1 + lp.a2), 1.0f, 1e-4f);
    EXPECT_NEAR((hp.b0 - hp.b1 + hp.b2) / (1.0f - hp.a1 + hp.a2), 1.0f, 1e-4f);
}

TEST(Biquad, CoefficientChangeKeepsStateAndClearZeroes)
{
    oq::Biquad b;
    b.setLowPass(500.0f, 48000.0f, 1.414f);
    b.process(1.0f);
    b.process(0.5f);
    const float z1 = b.z1, z2 = b.z2;
    ASSERT_NE(z1, 0.0f);
    // Changing the coefficients keeps z1 and z2, so a filter can be retuned while running without
    // restarting its state.
    b.setHighPass(2000.0f, 48000.0f, 1.414f);
    EXPECT_EQ(b.z1, z1);
    EXPECT_EQ(b.z2, z2);
    const float b0 = b.b0;
    b.clear();
    EXPECT_EQ(b.z1, 0.0f);
    EXPECT_EQ(b.z2, 0.0f);
    EXPECT_EQ(b.b0, b0);
}

TEST(OnePole, CoefficientAndStep)
{
    // The coefficient is 1 - exp(-2πf/rate), which is about 0.0994 for 800 Hz at 48 kHz.
    EXPECT_EQ(oq::OnePole::coeffFor(800.0f, 48000.0f), 1.0f - std::exp(-6.2831855f * 800.0f / 48000.0f));
    EXPECT_NEAR(oq::OnePole::coeffFor(800.0f, 48000.0f), 0.09942f, 1e-5f);
    oq::OnePole p { 0.0f, 0.25f };
    // Each step adds 0.25 × (x - y): first 0.25, then 0.25 + 0.25 × 0.75 = 0.4375.
    EXPECT_EQ(p.process(1.0f), 0.25f);
    EXPECT_EQ(p.process(1.0f), 0.4375f);
}

} // namespace
