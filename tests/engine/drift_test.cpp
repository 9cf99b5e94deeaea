#include "engine/drift.h"
#include "engine/soft_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

oq::AlgoParams params(float charA, float charB)
{
    oq::AlgoParams p;
    p.decaySeconds = 2.0f;
    p.size = 0.125f; // size factor 1.6 * size + 0.8 = 1, the one the network is prepared with
    p.dampHz = 8000.0f;
    p.lowMult = 1.0f;
    p.modDepth = 0.0f;
    p.modRate = 1.0f;
    p.charA = charA;
    p.charB = charB;
    p.freeze = false;
    return p;
}

int firstNonZero(const std::vector<float>& v)
{
    const auto it = std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; });
    return it == v.end() ? -1 : (int) (it - v.begin());
}

// A fresh Drift with the network silent; a mark written straight into both
// tape lines before the first sample is read back at the tape delay.
std::vector<float> tapeResponse(oq::Drift& d, float mark, int length)
{
    d.reset();
    for (auto& line : d.tapeLines)
        line.push(mark);
    std::vector<float> out((size_t) length);
    float r;
    for (int n = 0; n < length; ++n)
        d.process(0.0f, 0.0f, out[(size_t) n], r);
    return out;
}

TEST(Drift, FirstArrival)
{
    // Size factor 1 (no glide), modRate 0 (the network's LFOs stand still) and
    // modDepth 0, which the network still gets as 0.5. Left: hall line 0,
    // 29.7 ms = 1425.6 samples, depth min(0.08 * 1425.6, 576) * 0.5 = 57.024,
    // LFO phase 0 (sine 0): read at 1425.6 + 57.024 + 2 = 1484.62, newer
    // neighbour 1483. Right: line 1, 1780.8 samples, depth 71.232, phase 1/8
    // (sine 0.7071): read at 1904.40, so 1903. charA 0 puts the tape read at
    // delay 576 after the push, 575 samples later: 2058 and 2478.
    oq::Drift d;
    d.prepare(48000.0);
    auto p = params(0.0f, 0.0f);
    p.modRate = 0.0f;
    d.set(p);
    d.reset();
    std::vector<float> left(3000), right(3000);
    for (size_t n = 0; n < left.size(); ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        d.process(x, x, left[n], right[n]);
    }
    EXPECT_EQ(firstNonZero(left), 2058);
    EXPECT_EQ(firstNonZero(right), 2478);
}

TEST(Drift, FixedTwelveMillisecondsWithoutWow)
{
    oq::Drift d;
    d.prepare(48000.0);
    // int(0.06 * 48000) = 2880, + 4, to the next power of two.
    EXPECT_EQ(d.tapeLines[0].buffer.size(), 4096u);
    d.set(params(0.0f, 0.0f));
    EXPECT_EQ(d.wowDepth, 0.0f);

    // The mark is at delay n + 2 while sample n is read; the read sits at exactly
    // 576 (12 ms), so it is heard at sample 574 and then only through the
    // tone filter: the response is the filter's own, scaled by the saturation.
    const std::vector<float> out = tapeResponse(d, 1.0f, 1200);
    oq::Biquad tone;
    tone.setLowPass(14000.0f, 48000.0f, 1.2f);
    const float level = oq::softClip(0.6f) / 0.6f;
    for (int n = 0; n < 1200; ++n) {
        const float expected = n < 574 ? 0.0f : tone.process(n == 574 ? level : 0.0f);
        ASSERT_EQ(out[(size_t) n], expected) << n;
    }
}

TEST(Drift, WowSwingsBetweenTwelveAndTwentyFourMilliseconds)
{
    oq::Drift d;
    d.prepare(48000.0);
    d.set(params(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(d.wowDepth, 288.0f); // 6 ms
    // Marks written at several moments of the wow and flutter cycles arrive
    // between 12 ms and 24 ms behind (the mark is at delay n + 2, met first by the
    // cubic's newer neighbour).
    std::vector<int> arrivals;
    for (int k = 0; k < 12; ++k) {
        const std::vector<float> out = tapeResponse(d, 1.0f, 1300);
        const int first = firstNonZero(out);
        EXPECT_GE(first, 573) << k;
        EXPECT_LE(first, 1150) << k;
        arrivals.push_back(first);
        // Move the phases on by about a tenth of a wow cycle.
        float l, r;
        for (int n = 0; n < 14000; ++n)
            d.process(0.0f, 0.0f, l, r);
    }
    const auto [lo, hi] = std::minmax_element(arrivals.begin(), arrivals.end());
    EXPECT_GT(*hi - *lo, 200);
}

TEST(Drift, SaturationLimit)
{
    // A steady level written into the whole tape line reaches the output through
    // the settled low-pass (unity at DC): quiet levels pass at unity, loud ones
    // are held at 1 / (0.6 k) with k = 3 charB + 1.
    const struct {
        float charB, level, expected;
    } cases[] = {
        { 0.0f, 100.0f, 1.0f / 0.6f }, { 1.0f, 100.0f, 1.0f / 2.4f },  { 0.5f, -100.0f, -1.0f / 1.5f },
        { 0.0f, 2.5f, 1.0f / 0.6f },   { 0.0f, 0.01f, 0.01f },         { 1.0f, 0.01f, 0.01f },
    };
    for (const auto& c : cases) {
        oq::Drift d;
        d.prepare(48000.0);
        d.set(params(0.0f, c.charB));
        d.reset();
        for (int n = 0; n < 4096; ++n) {
            d.tapeLines[0].push(c.level);
            d.tapeLines[1].push(c.level);
        }
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < 570; ++n)
            d.process(0.0f, 0.0f, l, r);
        EXPECT_NEAR(l, c.expected, 2e-4f * std::fabs(c.expected)) << c.charB << " " << c.level;
        EXPECT_EQ(l, r);
    }
}

TEST(Drift, ToneFilterFrequency)
{
    const struct {
        double rate;
        float charB, hz;
    } cases[] = {
        { 48000.0, 0.0f, 14000.0f },
        { 48000.0, 1.0f, 2240.0f },
        { 48000.0, 0.5f, 14000.0f * std::pow(0.16f, 0.5f) }, // 5600 Hz
        { 22050.0, 0.0f, 9922.5f },                           // held at 0.45 times the rate
    };
    for (const auto& c : cases) {
        oq::Drift d;
        d.prepare(c.rate);
        d.set(params(0.0f, c.charB));
        oq::Biquad expected;
        expected.setLowPass(c.hz, (float) c.rate, 1.2f);
        for (const auto& f : d.toneFilter) {
            EXPECT_FLOAT_EQ(f.b0, expected.b0) << c.rate << " " << c.charB;
            EXPECT_FLOAT_EQ(f.b1, expected.b1);
            EXPECT_FLOAT_EQ(f.b2, expected.b2);
            EXPECT_FLOAT_EQ(f.a1, expected.a1);
            EXPECT_FLOAT_EQ(f.a2, expected.a2);
        }
        EXPECT_EQ(d.age, c.charB);
    }
}

TEST(Drift, NetworkAlwaysModulated)
{
    oq::Drift d;
    d.prepare(48000.0);
    const struct {
        float modDepth, passed;
    } cases[] = { { 0.0f, 0.5f }, { 0.3f, 0.8f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } };
    for (const auto& c : cases) {
        auto p = params(0.5f, 0.5f);
        p.modDepth = c.modDepth;
        p.modRate = 2.0f;
        d.set(p);
        EXPECT_FLOAT_EQ(d.fdn.modDepth[0], std::min(0.08f * d.fdn.targetDelay[0], 576.0f) * c.passed) << c.modDepth;
        EXPECT_FLOAT_EQ(d.fdn.modRate, 1.2f);
        EXPECT_FLOAT_EQ(d.fdn.allpassGain, 0.63f);
    }
}

TEST(Drift, SilenceAfterReset)
{
    oq::Drift d;
    d.prepare(48000.0);
    d.set(params(1.0f, 0.7f));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    float l, r;
    for (int n = 0; n < 30000; ++n)
        d.process(noise(rng), noise(rng), l, r);
    d.reset();
    for (int n = 0; n < 60000; ++n) {
        d.process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

} // namespace
