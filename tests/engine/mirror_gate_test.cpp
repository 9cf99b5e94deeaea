#include "engine/gate.h"
#include "engine/mirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

oq::AlgoParams params(float size, float modDepth, float charA, float charB)
{
    oq::AlgoParams p;
    p.decaySeconds = 2.0f;
    p.size = size;
    p.dampHz = 8000.0f;
    p.lowMult = 1.0f;
    p.modDepth = modDepth;
    p.modRate = 1.0f;
    p.charA = charA;
    p.charB = charB;
    p.freeze = false;
    return p;
}

struct Response {
    std::vector<float> left, right;
};

// Unit impulse on both channels at sample 0, then silence.
Response impulseResponse(oq::Algorithm& a, int length)
{
    Response r{ std::vector<float>((size_t) length), std::vector<float>((size_t) length) };
    for (int n = 0; n < length; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        a.process(x, x, r.left[(size_t) n], r.right[(size_t) n]);
    }
    return r;
}

int firstNonZero(const std::vector<float>& v)
{
    const auto it = std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; });
    return it == v.end() ? -1 : (int) (it - v.begin());
}

void expectSilenceAfterReset(oq::Algorithm& a)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    float l, r;
    for (int n = 0; n < 30000; ++n)
        a.process(noise(rng), noise(rng), l, r);
    a.reset();
    for (int n = 0; n < 60000; ++n) {
        a.process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << "sample " << n;
        ASSERT_EQ(r, 0.0f) << "sample " << n;
    }
}

// ---------------------------------------------------------------- Mirror

TEST(Mirror, FirstArrival)
{
    // size 1/7 gives the size factor 1.4 * size + 0.8 = 1, the factor the network
    // was prepared with, so its lines do not glide; modDepth 0 leaves each read at
    // the line length + 2. Left: hall line 0, 29.7 ms = 1425.6 samples, read at
    // 1427.6; the cubic's newer neighbour (1426) meets the impulse at sample 1426.
    // Right: line 1, 37.1 ms = 1780.8, read at 1782.8, so sample 1781. The dry
    // 0.12 share of the network output is heard at once, the reversed part later.
    oq::Mirror m;
    m.prepare(48000.0);
    m.set(params(1.0f / 7.0f, 0.0f, 0.0f, 0.5f));
    m.reset();
    const Response r = impulseResponse(m, 4000);
    EXPECT_EQ(firstNonZero(r.left), 1426);
    EXPECT_EQ(firstNonZero(r.right), 1781);
}

TEST(Mirror, LinesAndWindowMapping)
{
    oq::Mirror m;
    m.prepare(48000.0);
    // int(4.4 * 48000) = 211200 samples, + 4, to the next power of two.
    EXPECT_EQ(m.reverseLines[0].buffer.size(), 262144u);
    EXPECT_EQ(m.reverseLines[1].buffer.size(), 262144u);

    const struct {
        float charA, window;
    } cases[] = { { 0.0f, 5760.0f }, { 0.5f, 51360.0f }, { 1.0f, 96960.0f } }; // 0.12 s, 1.07 s, 2.02 s
    for (const auto& c : cases) {
        m.set(params(0.5f, 0.3f, c.charA, 0.5f));
        EXPECT_FLOAT_EQ(m.targetWindow, c.window) << c.charA;
    }
    // Values outside 0 .. 1 stay within the two ends instead of driving the
    // window through zero.
    m.set(params(0.5f, 0.3f, -3.0f, 0.5f));
    EXPECT_FLOAT_EQ(m.targetWindow, 5760.0f);
    m.set(params(0.5f, 0.3f, std::nanf(""), 0.5f));
    EXPECT_FLOAT_EQ(m.targetWindow, 5760.0f);
}

TEST(Mirror, WindowGlides)
{
    oq::Mirror m;
    m.prepare(48000.0);
    m.set(params(0.5f, 0.3f, 0.0f, 0.5f));
    EXPECT_EQ(m.window, 24000.0f); // construction default, not snapped by set
    float l, r;
    m.process(0.0f, 0.0f, l, r);
    EXPECT_FLOAT_EQ(m.window, 24000.0f + (5760.0f - 24000.0f) * 0.0005f);
    EXPECT_FLOAT_EQ(m.rampPhase, 1.0f / m.window);
    // Time constant 2000 samples: 63 % of the way after 2000 steps in all.
    for (int n = 1; n < 2000; ++n)
        m.process(0.0f, 0.0f, l, r);
    EXPECT_NEAR(m.window, 5760.0f + (24000.0f - 5760.0f) * std::exp(-1.0f), 20.0f);
    for (int n = 0; n < 60000; ++n)
        m.process(0.0f, 0.0f, l, r);
    // The single-precision glide stops once a step is below half a unit in the
    // last place, within half a sample of the target.
    EXPECT_NEAR(m.window, 5760.0f, 0.5f);

    // Reset restarts the ramp but keeps the window.
    const float w = m.window;
    m.reset();
    EXPECT_EQ(m.rampPhase, 0.0f);
    EXPECT_EQ(m.window, w);
}

TEST(Mirror, ReadsBackwardsWithinTwoWindows)
{
    // charA 0 with the window settled at 5760 samples: the heads read at
    // 2 * 5760 * h + 2 samples, at most 11522. Two marks are written straight
    // into the recording, +1 and 200 samples later -1, while the network stays
    // silent. The newer mark must be heard first, and once both are older than
    // the deepest head (plus the cubic's two older taps) nothing is heard.
    oq::Mirror m;
    m.prepare(48000.0);
    m.set(params(0.5f, 0.3f, 0.0f, 0.5f));
    m.window = m.targetWindow;
    m.reset();
    for (auto& line : m.reverseLines) {
        line.push(1.0f);
        for (int n = 0; n < 199; ++n)
            line.push(0.0f);
        line.push(-1.0f);
    }
    std::vector<float> out(20000);
    float r;
    for (size_t n = 0; n < out.size(); ++n)
        m.process(0.0f, 0.0f, out[n], r);

    const auto lo = std::min_element(out.begin(), out.end());
    const auto hi = std::max_element(out.begin(), out.end());
    // Head b (half a window ahead) meets the -1 mark at about one window,
    // sample 5758, with its weight near 1, and the +1 mark 200 samples later.
    EXPECT_NEAR((double) (lo - out.begin()), 5758.0, 3.0);
    EXPECT_NEAR((double) (hi - out.begin()), 5958.0, 3.0);
    EXPECT_LT(*lo, -0.5f);
    EXPECT_GT(*hi, 0.5f);
    // The -1 mark is at delay n + 2 while sample n is read: beyond 11523 from n = 11522 on.
    for (size_t n = 11522; n < out.size(); ++n)
        ASSERT_EQ(out[n], 0.0f) << n;
}

TEST(Mirror, SilenceAfterReset)
{
    oq::Mirror m;
    m.prepare(48000.0);
    m.set(params(0.5f, 0.5f, 0.2f, 0.5f));
    expectSilenceAfterReset(m);
}

// ------------------------------------------------------------------ Gate

TEST(Gate, FirstArrival)
{
    // size 0.25 gives the size factor 0.8 * size + 0.8 = 1, the prepared one, so no
    // glide; modDepth 0 leaves each read at the line length + 2. Left: room line 0,
    // 11.3 ms = 542.4 samples, read at 544.4, newer neighbour 543. Right: line 1,
    // 13.7 ms = 657.6, read at 659.6, so 658. The click opens the gate at once.
    oq::Gate g;
    g.prepare(48000.0);
    g.set(params(0.25f, 0.0f, 0.0f, 0.0f));
    g.reset();
    const Response r = impulseResponse(g, 2000);
    EXPECT_EQ(firstNonZero(r.left), 543);
    EXPECT_EQ(firstNonZero(r.right), 658);
}

TEST(Gate, ThresholdAndHold)
{
    const struct {
        float charA, charB;
        int hold;
        float threshold;
    } cases[] = {
        { 0.0f, 0.0f, 1920, 0.001f },        // 0.04 s, -60 dB
        { 1.0f, 1.0f, 43200, 0.19952623f },  // 0.9 s, -14 dB
        { 0.5f, 0.5f, 22560, 0.014125375f }, // 0.47 s, -37 dB
    };
    oq::Gate g;
    g.prepare(48000.0);
    for (const auto& c : cases) {
        g.set(params(0.5f, 0.3f, c.charA, c.charB));
        EXPECT_EQ(g.holdSamples, c.hold) << c.charA;
        EXPECT_FLOAT_EQ(g.threshold, c.threshold) << c.charB;
    }
    g.prepare(44100.0);
    g.set(params(0.5f, 0.3f, 0.0f, 0.0f));
    EXPECT_EQ(g.holdSamples, 1764);
}

TEST(Gate, OpensFastHoldsThenClosesSlowly)
{
    // charA 0, charB 0: hold 1920 samples, threshold 0.001. A click at sample 0,
    // then silence; gain[n] and envelope[n] are the values after sample n.
    oq::Gate g;
    g.prepare(48000.0);
    g.set(params(0.5f, 0.3f, 0.0f, 0.0f));
    g.reset();
    const int length = 20000;
    std::vector<float> gain((size_t) length), envelope((size_t) length);
    for (int n = 0; n < length; ++n) {
        float l, r;
        const float x = n == 0 ? 1.0f : 0.0f;
        g.process(x, x, l, r);
        gain[(size_t) n] = g.gateGain;
        envelope[(size_t) n] = g.envelope;
    }
    EXPECT_EQ(gain[0], 0.02f);
    EXPECT_FLOAT_EQ(gain[1], 0.0396f);
    EXPECT_NEAR(gain[49], 1.0f - std::pow(0.98f, 50.0f), 1e-5f); // about 1 - 1/e after 50 samples

    // The envelope falls by 0.9995 per sample, below 0.001 after about 13812
    // samples; the last sample above the threshold restarts the hold for the last time.
    int lastAbove = 0;
    for (int n = 0; n < length; ++n)
        if (envelope[(size_t) n] > g.threshold)
            lastAbove = n;
    EXPECT_NEAR(lastAbove, 13812, 5);
    // The counter is 1920 - j after sample lastAbove + j: open up to j = 1919.
    const size_t closeAt = (size_t) lastAbove + 1920;
    const float open = gain[closeAt - 1];
    EXPECT_GT(open, 0.9999f);
    EXPECT_GE(open, gain[closeAt - 2]);
    EXPECT_FLOAT_EQ(gain[closeAt], open * 0.9975f);
    for (size_t n = closeAt + 1; n < closeAt + 400; ++n)
        ASSERT_LT(gain[n], gain[n - 1]) << n;
    // Closing time constant 400 samples.
    EXPECT_NEAR(gain[closeAt + 399], open * std::pow(0.9975f, 400.0f), 1e-4f);
    EXPECT_NEAR(gain[closeAt + 399], std::exp(-1.0f), 2e-3f);
    EXPECT_EQ(g.holdCounter, 0);
}

TEST(Gate, LevelsBelowTheThresholdNeverOpen)
{
    const struct {
        float charB, amplitude;
        bool opens;
    } cases[] = {
        { 1.0f, 0.19f, false },  // just under -14 dB
        { 0.0f, 0.0009f, false }, // just under -60 dB
        { 0.0f, 0.0015f, true },  // almost anything opens at -60 dB
        { 1.0f, 0.21f, true },
    };
    for (const auto& c : cases) {
        oq::Gate g;
        g.prepare(48000.0);
        g.set(params(0.5f, 0.3f, 0.5f, c.charB));
        g.reset();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-c.amplitude, c.amplitude);
        bool heard = false;
        for (int n = 0; n < 96000; ++n) {
            float l, r;
            g.process(noise(rng), noise(rng), l, r);
            heard = heard || l != 0.0f || r != 0.0f;
        }
        EXPECT_EQ(heard, c.opens) << c.charB << " " << c.amplitude;
        if (!c.opens)
            EXPECT_EQ(g.gateGain, 0.0f);
    }
}

TEST(Gate, NetworkRingsForAtLeastOnePointTwoSeconds)
{
    oq::Gate shortDecay, minimum, longDecay;
    for (oq::Gate* g : { &shortDecay, &minimum, &longDecay })
        g->prepare(48000.0);
    auto p = params(0.5f, 0.3f, 0.5f, 0.5f);
    p.decaySeconds = 0.2f;
    shortDecay.set(p);
    p.decaySeconds = 1.2f;
    minimum.set(p);
    p.decaySeconds = 3.0f;
    longDecay.set(p);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(shortDecay.fdn.gain[i], minimum.fdn.gain[i]) << i;
        EXPECT_EQ(shortDecay.fdn.lowGain[i], minimum.fdn.lowGain[i]) << i;
        EXPECT_GT(longDecay.fdn.gain[i], minimum.fdn.gain[i]) << i;
    }
    // Diffusion fixed at 0.9, modulation at 0.4 of the shared depth.
    EXPECT_FLOAT_EQ(minimum.fdn.allpassGain, 0.71f);
    EXPECT_FLOAT_EQ(minimum.fdn.modDepth[0],
                    std::min(0.08f * minimum.fdn.targetDelay[0], 576.0f) * 0.12f);
}

TEST(Gate, FreezeHoldsTheGateOpen)
{
    oq::Gate g;
    g.prepare(48000.0);
    auto p = params(0.5f, 0.3f, 0.0f, 1.0f);
    p.freeze = true;
    g.set(p);
    g.reset();
    float l, r;
    for (int n = 0; n < 500; ++n)
        g.process(0.0f, 0.0f, l, r);
    EXPECT_GT(g.gateGain, 0.99f);
    // Released with no input and no hold left, the gate closes.
    p.freeze = false;
    g.set(p);
    g.process(0.0f, 0.0f, l, r);
    const float first = g.gateGain;
    for (int n = 0; n < 4000; ++n)
        g.process(0.0f, 0.0f, l, r);
    EXPECT_LT(g.gateGain, first * 0.001f);
}

TEST(Gate, SilenceAfterReset)
{
    oq::Gate g;
    g.prepare(48000.0);
    g.set(params(0.5f, 0.5f, 1.0f, 0.0f));
    expectSilenceAfterReset(g);
}

} // namespace
