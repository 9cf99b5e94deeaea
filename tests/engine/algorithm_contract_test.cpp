// What every algorithm must honour, whatever it sounds like.
#include "engine/algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Index i names the i-th instance of the suite, so test names read by algorithm rather than by
// number.
const char* const names[10] = { "Plate", "Hall", "Room", "Spring", "Charon", "Halo", "Mirror", "Gate", "Drift", "Dust" };

// Freeze ignores new input for every algorithm but Dust, whose grains that
// already play keep reading the live input lines.
bool freezeIgnoresInput(int index)
{
    // Index 9 is the only algorithm excluded from the freeze check.
    return index != 9;
}

// Mid-range settings with every field written explicitly, so no field relies on a member default.
oq::AlgoParams defaults()
{
    oq::AlgoParams p;
    p.decaySeconds = 2.0f;
    p.size = 0.5f;
    p.dampHz = 6000.0f;
    p.lowMult = 1.0f;
    p.modDepth = 0.3f;
    p.modRate = 1.0f;
    p.charA = 0.5f;
    p.charB = 0.5f;
    p.freeze = false;
    return p;
}

// Runs once per algorithm index. The fixed seed makes the noise identical on every run, so
// failures reproduce.
struct Contract : ::testing::TestWithParam<int> {
    std::mt19937 rng { 1234 };

    // Builds, prepares at the rate, then applies the parameters, in that order.
    std::unique_ptr<oq::Algorithm> fresh(double rate = 48000.0, const oq::AlgoParams& p = defaults())
    {
        auto a = oq::makeAlgorithm(GetParam());
        a->prepare(rate);
        a->set(p);
        return a;
    }

    float noiseSample() { return std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng); }

    void feedNoise(oq::Algorithm& a, int samples)
    {
        float l, r;
        for (int i = 0; i < samples; ++i)
            a.process(noiseSample(), noiseSample(), l, r);
    }

    // Feeds silence and sums squared outputs of both channels in double precision, measuring only
    // the tail already stored.
    double energy(oq::Algorithm& a, int samples)
    {
        double e = 0.0;
        float l, r;
        for (int i = 0; i < samples; ++i) {
            a.process(0.0f, 0.0f, l, r);
            e += (double) l * l + (double) r * r;
        }
        return e;
    }
};

// Outputs are preset to 1, so an algorithm that leaves them unwritten, or adds denormals or noise,
// fails across two seconds at 48 kHz.
TEST_P(Contract, SilenceInGivesExactZeros)
{
    auto a = fresh();
    for (int i = 0; i < 96000; ++i) {
        float l = 1.0f, r = 1.0f;
        a->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << i;
        ASSERT_EQ(r, 0.0f) << i;
    }
}

// One second of noise fills the state; reset must then clear every trace down to exact zeros.
TEST_P(Contract, ResetGivesExactZeros)
{
    auto a = fresh();
    feedNoise(*a, 48000);
    a->reset();
    for (int i = 0; i < 96000; ++i) {
        float l, r;
        a->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << i;
        ASSERT_EQ(r, 0.0f) << i;
    }
}

// Two instances fed the same input must agree bit for bit, including after an identical parameter
// change halfway through.
TEST_P(Contract, DeterministicAcrossInstances)
{
    auto a = fresh(44100.0);
    auto b = fresh(44100.0);
    std::mt19937 g(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 30000; ++i) {
        if (i == 15000) {
            oq::AlgoParams p = defaults();
            p.size = 0.9f;
            p.charA = 0.1f;
            a->set(p);
            b->set(p);
        }
        const float x = dist(g), y = dist(g);
        float al, ar, bl, br;
        a->process(x, y, al, ar);
        b->process(x, y, bl, br);
        ASSERT_EQ(al, bl) << i;
        ASSERT_EQ(ar, br) << i;
    }
}

// Both instances share half a second of noise, then freeze. One keeps receiving new noise while
// the other gets silence, and their outputs must stay identical.
TEST_P(Contract, FreezeIgnoresNewInput)
{
    if (!freezeIgnoresInput(GetParam()))
        GTEST_SKIP() << "this algorithm's freeze lets its running voices go on";
    auto a = fresh();
    auto b = fresh();
    std::mt19937 g(5);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    float l, r;
    for (int i = 0; i < 24000; ++i) {
        const float x = dist(g), y = dist(g);
        a->process(x, y, l, r);
        b->process(x, y, l, r);
    }
    oq::AlgoParams p = defaults();
    p.freeze = true;
    a->set(p);
    b->set(p);
    for (int i = 0; i < 48000; ++i) {
        float al, ar, bl, br;
        const float x = dist(g);
        a->process(x, -x, al, ar);
        b->process(0.0f, 0.0f, bl, br);
        ASSERT_EQ(al, bl) << i;
        ASSERT_EQ(ar, br) << i;
    }
}

// Each row pushes fields to their range ends. Three seconds of noise at 44.1 and 96 kHz must stay
// finite and peak below 20.
TEST_P(Contract, BoundedAtEveryRangeEnd)
{
    struct Setting {
        const char* what;
        float decay, size, damp, lowMult, depth, rate, a, b;
        bool freeze;
    };
    const Setting settings[] = {
        { "all low", 0.2f, 0.0f, 1200.0f, 0.41f, 0.0f, 0.25f, 0.0f, 0.0f, false },
        { "all high", 30.0f, 1.0f, 18000.0f, 2.46f, 1.0f, 4.0f, 1.0f, 1.0f, false },
        { "long and dark", 30.0f, 1.0f, 1200.0f, 2.46f, 1.0f, 0.25f, 0.0f, 1.0f, false },
        { "short and bright", 0.2f, 0.0f, 18000.0f, 0.41f, 0.0f, 4.0f, 1.0f, 0.0f, false },
        { "frozen", 30.0f, 1.0f, 18000.0f, 2.46f, 1.0f, 4.0f, 1.0f, 1.0f, true },
    };
    for (double rate : { 44100.0, 96000.0 }) {
        for (const auto& s : settings) {
            // Positional initialisation, so the field order must match AlgoParams.
            oq::AlgoParams p { s.decay, s.size, s.damp, s.lowMult, s.depth, s.rate, s.a, s.b, s.freeze };
            auto a = fresh(rate, p);
            float peak = 0.0f;
            float l, r;
            const int n = (int) (3.0 * rate);
            for (int i = 0; i < n; ++i) {
                a->process(noiseSample(), noiseSample(), l, r);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << s.what << " at " << rate << ", sample " << i;
                peak = std::max({ peak, std::fabs(l), std::fabs(r) });
            }
            EXPECT_LT(peak, 20.0f) << s.what << " at " << rate;
        }
    }
}

// Compares 0.1 s of tail right after the noise with 0.1 s taken four seconds later; the later
// energy must be below a millionth of the first.
TEST_P(Contract, ShortDecayDiesAway)
{
    oq::AlgoParams p = defaults();
    p.decaySeconds = 0.3f;
    auto a = fresh(48000.0, p);
    feedNoise(*a, 24000);
    const double first = energy(*a, 4800);
    energy(*a, 48000 * 4);
    const double later = energy(*a, 4800);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(later, first * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(AllAlgorithms, Contract, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(names[info.param]); });

// Indices 42 and -1 must build the same concrete type as index 9.
TEST(MakeAlgorithm, OutOfRangeGivesDust)
{
    auto a = oq::makeAlgorithm(42);
    auto b = oq::makeAlgorithm(9);
    auto c = oq::makeAlgorithm(-1);
    EXPECT_EQ(typeid(*a), typeid(*b));
    EXPECT_EQ(typeid(*c), typeid(*b));
}

} // namespace
