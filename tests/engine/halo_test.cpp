#include "engine/delay_tables.h"
#include "engine/fdn.h"
#include "engine/halo.h"
#include "engine/pitch_shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<oq::Halo> makeHalo(double rate, const oq::AlgoParams& p)
{
    auto h = std::make_unique<oq::Halo>();
    h->prepare(rate);
    h->set(p);
    return h;
}

// A shifter prepared the way its owner prepares it.
oq::PitchShifter makeShifter(double rate)
{
    oq::PitchShifter s;
    s.window = (float) (0.07 * rate);
    s.line.prepare((int) (2.5f * s.window) + 16);
    s.phase = 0.0f;
    return s;
}

TEST(PitchShifter, HaloPreparesSeventyMillisecondWindows)
{
    struct Case {
        double rate;
        float window;
        int bufferSize;
    };
    // 48 kHz: int(2.5 * 3360) + 16 = 8416 (+4) -> 16384; 44.1 kHz: 7733 (+4) -> 8192.
    const Case cases[] = { { 48000.0, 3360.0f, 16384 }, { 44100.0, 3087.0f, 8192 }, { 96000.0, 6720.0f, 32768 } };
    for (const Case& c : cases) {
        oq::Halo h;
        h.prepare(c.rate);
        for (const oq::PitchShifter& s : h.shifters) {
            EXPECT_EQ(s.window, c.window) << c.rate;
            EXPECT_EQ((int) s.line.buffer.size(), c.bufferSize) << c.rate;
            EXPECT_EQ(s.phase, 0.0f);
        }
        EXPECT_FLOAT_EQ(h.releaseCoeff, 1.0f - std::exp(-1.0f / (0.05f * (float) c.rate)));
    }
}

TEST(PitchShifter, RatioOneIsADelayedCopy)
{
    // The phase stays 0: the first tap has weight sin(0) = 0, the second sits
    // half a window on (1680 samples at 48 kHz) with weight sin(pi / 2) = 1 and
    // reads at delay 1682, the sample pushed 1681 pushes before the newest.
    oq::PitchShifter s = makeShifter(48000.0);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> in(6000);
    for (float& x : in)
        x = dist(rng);
    for (int n = 0; n < (int) in.size(); ++n) {
        const float y = s.process(in[(size_t) n], 1.0f);
        ASSERT_EQ(y, n >= 1681 ? in[(size_t) (n - 1681)] : 0.0f) << n;
    }
    EXPECT_EQ(s.phase, 0.0f);
}

TEST(PitchShifter, PhaseWrapsIntoTheWindow)
{
    struct Case {
        float ratio;
        int steps;
        float phase;
    };
    // Ratio 2 steps the phase by -1 (0 wraps to 3359); 0.5 by +0.5, reaching
    // the window after 6720 steps and wrapping to 0; 4 by -3.
    const Case cases[] = {
        { 2.0f, 1, 3359.0f }, { 2.0f, 3360, 0.0f },   { 0.5f, 6719, 3359.5f },
        { 0.5f, 6720, 0.0f }, { 4.0f, 1, 3357.0f },   { 4.0f, 1121, 3357.0f },
    };
    for (const Case& c : cases) {
        oq::PitchShifter s = makeShifter(48000.0);
        for (int n = 0; n < c.steps; ++n) {
            s.process(0.0f, c.ratio);
            ASSERT_GE(s.phase, 0.0f);
            ASSERT_LT(s.phase, s.window);
        }
        EXPECT_EQ(s.phase, c.phase) << "ratio " << c.ratio << " after " << c.steps;
    }
}

double goertzelPower(const std::vector<float>& x, double hz, double rate)
{
    const double k = 2.0 * std::cos(6.283185307179586 * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(PitchShifter, ShiftsPitchByTheRatio)
{
    // 200 Hz: the two taps, half a window (35 ms, 7 periods) apart, add in
    // phase; at other tones the taps partly cancel while they crossfade.
    for (float ratio : { 0.5f, 1.4983071f, 2.0f, 2.9966142f, 4.0f }) {
        oq::PitchShifter s = makeShifter(48000.0);
        const double f = 200.0;
        std::vector<float> out;
        for (int n = 0; n < 48000; ++n) {
            const float y = s.process((float) std::sin(6.283185307179586 * f * n / 48000.0), ratio);
            if (n >= 8000)
                out.push_back(y);
        }
        const double shifted = goertzelPower(out, f * ratio, 48000.0);
        const double original = goertzelPower(out, f, 48000.0);
        EXPECT_GT(shifted, 1e4 * original) << "ratio " << ratio;
    }
}

TEST(Halo, IntervalFollowsCharB)
{
    struct Case {
        float charB, ratio;
    };
    // int(4.999 * charB) picks -12, 7, 12, 19, 24 semitones.
    const Case cases[] = {
        { 0.0f, 0.5f },         { 0.2f, 0.5f },  { 0.21f, 1.4983071f }, { 0.4f, 1.4983071f },
        { 0.5f, 2.0f },         { 0.6f, 2.0f },  { 0.7f, 2.9966142f },  { 0.8f, 2.9966142f },
        { 0.81f, 4.0f },        { 1.0f, 4.0f },  { -1.0f, 0.5f },       { 3.0f, 4.0f },
    };
    oq::Halo h;
    h.prepare(48000.0);
    for (const Case& c : cases) {
        oq::AlgoParams p;
        p.charB = c.charB;
        h.set(p);
        EXPECT_FLOAT_EQ(h.ratio, c.ratio) << "charB " << c.charB;
    }
}

TEST(Halo, FirstArrivalIsTheNetworksShortestLine)
{
    // size 1/15 gives the size factor 1.5 * size + 0.9 = 1 exactly, as the
    // network's default set, so nothing glides. The input allpasses pass -g x
    // at once; hall line 0 (29.7 ms = 1425.6 samples) is read at + 2 = 1427.6,
    // c = 1427, and its newer neighbour reaches the sample written at 0 when
    // n = c - 1 = 1426; right: line 1 (37.1 ms = 1780.8), c = 1782, n = 1781.
    // Shimmer returns only through the lines, so it cannot arrive earlier.
    oq::AlgoParams p;
    p.size = 1.0f / 15.0f;
    p.modDepth = 0.0f;
    p.charA = 1.0f;
    ASSERT_EQ(1.5f * p.size + 0.9f, 1.0f);
    auto h = makeHalo(48000.0, p);
    const int firstArrival[2] = { 1426, 1781 };
    for (int ch = 0; ch < 2; ++ch) {
        h->reset();
        int first = -1;
        for (int n = 0; n < 2500 && first < 0; ++n) {
            const float x = n == 0 ? 1.0f : 0.0f;
            float o[2];
            h->process(ch == 0 ? x : 0.0f, ch == 1 ? x : 0.0f, o[0], o[1]);
            if (o[ch] != 0.0f)
                first = n;
        }
        EXPECT_EQ(first, firstArrival[ch]) << "channel " << ch;
    }
}

class HaloVersusPlainNetwork : public ::testing::Test {
protected:
    static constexpr double rate = 48000.0;

    void SetUp() override
    {
        halo.prepare(rate);
        plain.prepare(rate, oq::ms::hall, 2.6f);
        params.size = 0.8f; // glides away from the prepared factor
        params.decaySeconds = 8.0f;
        params.modDepth = 0.7f;
        params.modRate = 2.0f;
        params.charA = 0.0f;
        params.charB = 1.0f;
        setBoth();
    }

    void setBoth()
    {
        halo.set(params);
        plain.set(params.decaySeconds, 1.5f * params.size + 0.9f, params.dampHz, params.lowMult, params.modDepth,
                  params.modRate, 0.7f, params.freeze);
    }

    // Runs both on the same noise; returns the first sample that differs, or -1.
    int runBoth(int samples, float level)
    {
        std::uniform_real_distribution<float> dist(-level, level);
        for (int n = 0; n < samples; ++n) {
            const float l = dist(rng), r = dist(rng);
            float hl, hr, pl, pr;
            halo.process(l, r, hl, hr);
            plain.process(l, r, pl, pr);
            if (hl != pl || hr != pr)
                return n;
        }
        return -1;
    }

    oq::Halo halo;
    oq::Fdn<8> plain;
    oq::AlgoParams params;
    std::mt19937 rng { 23 };
};

TEST_F(HaloVersusPlainNetwork, CharAZeroRemovesTheShimmer)
{
    EXPECT_EQ(halo.shimmer, 0.0f);
    EXPECT_EQ(runBoth(48000, 1.0f), -1);
}

TEST_F(HaloVersusPlainNetwork, FrozenOutputIsTheHeldNetworkAlone)
{
    ASSERT_EQ(runBoth(24000, 1.0f), -1);
    // Freeze with full shimmer: the shifters keep running on the held sound,
    // but nothing of theirs (nor the input) enters the network.
    params.freeze = true;
    params.charA = 1.0f;
    setBoth();
    EXPECT_EQ(halo.inputEnvCoeff, 1.0f);
    EXPECT_EQ(runBoth(24000, 1.0f), -1);
    EXPECT_NE(halo.feedbackL, 0.0f);
}

TEST(Halo, ShimmerIsHeldWithinTheDryEnvelope)
{
    oq::AlgoParams p;
    p.charA = 1.0f;
    p.charB = 1.0f;
    p.decaySeconds = 2.0f;
    auto h = makeHalo(48000.0, p);
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float peakIn = 0.0f;
    for (int n = 0; n < 4 * 48000; ++n) {
        const float x = n < 4800 ? dist(rng) : 0.0f;
        peakIn = std::max(peakIn, std::fabs(x));
        float l, r;
        h->process(x, x, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
        const float bound = 2.5f * h->inputEnv * h->shimmer * 1.0001f;
        ASSERT_LE(std::fabs(h->feedbackL), bound) << n;
        ASSERT_LE(std::fabs(h->feedbackR), bound) << n;
        if (n == 4800 + 2 * 48000 - 1) {
            // The envelope falls by exp(-6.9), about 60 dB, over the decay time.
            EXPECT_NEAR(h->inputEnv / peakIn, std::exp(-6.9), 1e-5);
        }
    }
}

TEST(Halo, ExactSilenceAfterReset)
{
    oq::AlgoParams p;
    p.charA = 1.0f;
    p.decaySeconds = 30.0f;
    auto h = makeHalo(48000.0, p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 10000; ++n)
        h->process(dist(rng), dist(rng), l, r);
    h->reset();
    for (int n = 0; n < 20000; ++n) {
        h->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

} // namespace
