#include "engine/dust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

oq::AlgoParams params(float charA, float charB, bool freeze = false)
{
    oq::AlgoParams p;
    p.decaySeconds = 2.0f;
    p.size = 0.125f;
    p.dampHz = 8000.0f;
    p.lowMult = 1.0f;
    p.modDepth = 0.3f;
    p.modRate = 1.0f;
    p.charA = charA;
    p.charB = charB;
    p.freeze = freeze;
    return p;
}

// The generator written out independently of the class.
std::uint32_t xorshift(std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

float unitFrom(std::uint32_t state)
{
    return (float) (state >> 8) / 16777216.0f;
}

int activeCount(const oq::Dust& d)
{
    return (int) std::count_if(std::begin(d.grains), std::end(d.grains), [](const auto& g) { return g.active; });
}

TEST(Dust, GeneratorSequenceFromSeed)
{
    // xorshift32 (13, 17, 5) from 53335, computed outside this code base; the
    // draw is the top 24 bits over 2^24.
    const struct {
        std::uint32_t state;
        float draw;
    } expected[] = {
        { 1531811602u, 0.3566526770591736f }, { 3697007461u, 0.8607766032218933f },
        { 1104295742u, 0.25711387395858765f }, { 3784007716u, 0.8810329437255859f },
        { 1014725251u, 0.2362591028213501f }, { 911036886u, 0.2121172547340393f },
    };
    oq::Dust d;
    EXPECT_EQ(d.rng, 53335u);
    for (const auto& e : expected) {
        EXPECT_EQ(d.nextRandom(), e.draw);
        EXPECT_EQ(d.rng, e.state);
    }
    std::uint32_t x = d.rng;
    for (int i = 0; i < 10000; ++i) {
        x = xorshift(x);
        const float u = d.nextRandom();
        ASSERT_EQ(u, unitFrom(x)) << i;
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }

    // Neither prepare nor reset reseeds.
    const std::uint32_t before = d.rng;
    d.prepare(48000.0);
    d.reset();
    EXPECT_EQ(d.rng, before);
}

TEST(Dust, FirstGrainStartsInSlotZeroOnTheFirstSample)
{
    oq::Dust d;
    d.prepare(48000.0);
    // int(3.2 * 48000) = 153600, + 4, to the next power of two.
    EXPECT_EQ(d.inputLines[0].buffer.size(), 262144u);
    d.set(params(1.0f, 1.0f)); // grains of 12000 samples nominal, 60 per second, spread 72000
    EXPECT_EQ(d.rng, 53335u);
    float l, r;
    d.process(0.0f, 0.0f, l, r);

    // Draws 1 to 5 from the seed: 0.35665268, 0.8607766, 0.25711387, 0.88103294, 0.2362591.
    const oq::Dust::Grain& g = d.grains[0];
    EXPECT_TRUE(g.active);
    EXPECT_EQ(activeCount(d), 1);
    EXPECT_EQ(d.spawnCounter, 685);                // int((0.35665268 + 0.5) * 48000 / 60) = int(685.3)
    EXPECT_FLOAT_EQ(g.length, 15463.456f);         // (0.8 * 0.8607766 + 0.6) * 12000
    EXPECT_FLOAT_EQ(g.start, 33977.656f);          // 0.25711387 * 72000 + length + 2
    EXPECT_FLOAT_EQ(g.rate, 1.0045724f);           // 1 + 0.006 * (2 * 0.88103294 - 1)
    EXPECT_FLOAT_EQ(g.gainL, 0.9161041f);          // pan (2 * 0.2362591 - 1) * 0.9 = -0.4747
    EXPECT_FLOAT_EQ(g.gainR, 0.40094054f);
    EXPECT_EQ(g.age, 1.0f);                        // the new grain played this sample
    EXPECT_EQ(d.rng, 1014725251u);                 // five draws

    // After another reset the next grain is again in slot 0, drawn from where
    // the generator stands, not from the seed.
    for (int n = 0; n < 5000; ++n)
        d.process(0.0f, 0.0f, l, r);
    d.reset();
    EXPECT_EQ(activeCount(d), 0);
    const std::uint32_t state = d.rng;
    d.process(0.0f, 0.0f, l, r);
    EXPECT_TRUE(d.grains[0].active);
    EXPECT_EQ(activeCount(d), 1);
    EXPECT_EQ(d.spawnCounter, (int) ((unitFrom(xorshift(state)) + 0.5f) * 48000.0f / 60.0f));
}

TEST(Dust, SpawnIntervalFromTheFirstDraw)
{
    // The first draw, 0.35665268, gives int((u + 0.5) * 48000 / density) samples;
    // the second grain starts exactly then, in slot 1 (the first still plays).
    const struct {
        float charB;
        int interval;
    } cases[] = { { 1.0f, 685 }, { 0.0f, 10279 }, { 0.5f, 1284 } }; // 60, 4 and 32 grains per second
    for (const auto& c : cases) {
        oq::Dust d;
        d.prepare(48000.0);
        d.set(params(1.0f, c.charB));
        float l, r;
        d.process(0.0f, 0.0f, l, r);
        EXPECT_EQ(d.spawnCounter, c.interval) << c.charB;
        for (int n = 1; n < c.interval; ++n) {
            d.process(0.0f, 0.0f, l, r);
            ASSERT_FALSE(d.grains[1].active) << c.charB << " sample " << n;
        }
        d.process(0.0f, 0.0f, l, r);
        EXPECT_TRUE(d.grains[0].active) << c.charB;
        EXPECT_TRUE(d.grains[1].active) << c.charB;
        EXPECT_EQ(d.grains[1].age, 1.0f);
    }
}

TEST(Dust, StartsAreSkippedWhileAllSlotsAreBusy)
{
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(0.5f, 1.0f));
    for (auto& g : d.grains) {
        g.active = true;
        g.length = 1.0e6f;
        g.start = 100.0f;
        g.age = 0.0f;
        g.rate = 1.0f;
    }
    const std::uint32_t state = d.rng;
    float l, r;
    d.process(0.0f, 0.0f, l, r);
    // One draw for the interval, which still applies; no grain is touched.
    EXPECT_EQ(d.rng, xorshift(state));
    EXPECT_EQ(d.spawnCounter, (int) ((unitFrom(xorshift(state)) + 0.5f) * 48000.0f / 60.0f));
    for (const auto& g : d.grains) {
        EXPECT_TRUE(g.active);
        EXPECT_EQ(g.length, 1.0e6f);
        EXPECT_EQ(g.age, 1.0f);
    }
    // The start is not queued: freeing a slot now does not start a grain
    // until the interval has run out; then the free slot takes it.
    d.grains[17].active = false;
    const int interval = d.spawnCounter;
    for (int n = 1; n < interval; ++n)
        d.process(0.0f, 0.0f, l, r);
    EXPECT_FALSE(d.grains[17].active);
    const std::uint32_t beforeStart = d.rng;
    d.process(0.0f, 0.0f, l, r);
    EXPECT_TRUE(d.grains[17].active);
    EXPECT_EQ(d.grains[17].age, 1.0f);
    std::uint32_t x = beforeStart;
    for (int i = 0; i < 5; ++i)
        x = xorshift(x);
    EXPECT_EQ(d.rng, x); // interval, length, start, rate, pan
}

TEST(Dust, NormaliserCorners)
{
    // 1.4 / sqrt(max(1, density * grainLen / rate)): the mean number of overlapping grains.
    const struct {
        float charA, charB, overlap, k;
    } cases[] = {
        { 0.0f, 0.0f, 0.08f, 1.4f },                     // 4 per second of 20 ms
        { 1.0f, 0.0f, 1.0f, 1.4f },                      // 4 per second of 250 ms
        { 0.0f, 1.0f, 1.2f, 1.2780193f },                // 60 per second of 20 ms
        { 1.0f, 1.0f, 15.0f, 0.36147845f },              // 60 per second of 250 ms: 1.4 / sqrt(15)
    };
    for (const auto& c : cases) {
        oq::Dust d;
        d.prepare(48000.0);
        d.set(params(c.charA, c.charB));
        EXPECT_FLOAT_EQ(d.density * d.grainLen / d.sampleRate, c.overlap) << c.charA << " " << c.charB;
        EXPECT_FLOAT_EQ(d.normaliser(), c.k) << c.charA << " " << c.charB;
    }
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(d.grainLen, 12000.0f);
    EXPECT_FLOAT_EQ(d.density, 60.0f);
    EXPECT_FLOAT_EQ(d.spread, 72000.0f);
    d.set(params(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(d.grainLen, 960.0f);
    EXPECT_FLOAT_EQ(d.density, 4.0f);
    EXPECT_FLOAT_EQ(d.spread, 4800.0f);
}

TEST(Dust, GrainCloudReadsTheRecording)
{
    // Frozen after a reset the network is silent and no grain starts, so the
    // output is 0.55 times the normalised cloud alone. Three hand-placed grains
    // with fractional delays and both pitch directions are checked against reads
    // of copies of the recording through DelayLine::read.
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(0.5f, 0.5f, true));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 20000; ++n)
        d.process(noise(rng), noise(rng), l, r);
    const struct {
        int slot;
        float length, start, age, rate, gainL, gainR;
    } placed[] = {
        { 3, 900.0f, 5000.37f, 10.0f, 1.0041f, 0.8f, 0.6f },
        { 20, 1500.5f, 1503.1f, 0.0f, 0.9953f, 0.3f, 0.95f },
        { 47, 64.0f, 70.25f, 60.0f, 1.0f, 0.7f, 0.7f }, // finishes after 4 samples
    };
    for (const auto& p : placed)
        d.grains[p.slot] = { true, p.length, p.start, p.age, p.rate, p.gainL, p.gainR };
    oq::DelayLine lineL = d.inputLines[0], lineR = d.inputLines[1];
    oq::Dust::Grain ref[3];
    for (int i = 0; i < 3; ++i)
        ref[i] = d.grains[placed[i].slot];
    const float k = d.normaliser();
    for (int n = 0; n < 1000; ++n) {
        const float inL = noise(rng), inR = noise(rng);
        lineL.push(inL);
        lineR.push(inR);
        float sL = 0.0f, sR = 0.0f;
        for (auto& g : ref) {
            if (!g.active)
                continue;
            const float e = std::sin(3.14159265f * g.age / g.length);
            const float delay = std::max(1.0f, g.start + g.age * (1.0f - g.rate));
            const float m = 0.5f * (lineL.read(delay) + lineR.read(delay)) * e * e;
            sL += m * g.gainL;
            sR += m * g.gainR;
            g.age += 1.0f;
            g.active = g.age < g.length;
        }
        d.process(inL, inR, l, r);
        ASSERT_EQ(l, 0.55f * (sL * k)) << n;
        ASSERT_EQ(r, 0.55f * (sR * k)) << n;
    }
    EXPECT_FALSE(d.grains[47].active);
    EXPECT_TRUE(d.grains[20].active);
}

TEST(Dust, FirstArrival)
{
    // charA 1, charB 0 (grains of 12000 samples nominal, spread 4800). Frozen,
    // the impulse at sample 0 is recorded but no grain starts; the first unfrozen
    // sample, 10000, starts grain 0 with draws 2 to 4 from the seed: length
    // 15463.456, start 0.25711 * 4800 + 15463.456 + 2 = 16699.604, rate 1.0045724.
    // At grain age a it reads at 16699.604 - 0.0045724 a while the impulse lies
    // at delay 10001 + a; the cubic's newer neighbour (one below the read) meets
    // it at a = 6667 (read 16669.12), that is at sample 16667. The next grain is
    // due 10279 samples after the first, too late to matter.
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(1.0f, 0.0f, true));
    std::vector<float> left(20000), right(20000);
    for (size_t n = 0; n < left.size(); ++n) {
        if (n == 10000)
            d.set(params(1.0f, 0.0f, false));
        const float x = n == 0 ? 1.0f : 0.0f;
        d.process(x, x, left[n], right[n]);
    }
    const auto first = [](const std::vector<float>& v) {
        return (int) (std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }) - v.begin());
    };
    EXPECT_EQ(first(left), 16667);
    EXPECT_EQ(first(right), 16667);
}

TEST(Dust, FreezeStopsNewGrainsAndHoldsTheCounter)
{
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(0.0f, 1.0f));
    float l, r;
    for (int n = 0; n < 300; ++n)
        d.process(0.1f, 0.1f, l, r);
    d.set(params(0.0f, 1.0f, true));
    const int counter = d.spawnCounter;
    const std::uint32_t state = d.rng;
    for (int n = 0; n < 3000; ++n)
        d.process(0.1f, 0.1f, l, r);
    EXPECT_EQ(d.spawnCounter, counter);
    EXPECT_EQ(d.rng, state);
    EXPECT_EQ(activeCount(d), 0); // grains of at most 28 ms have finished
}

TEST(Dust, SilenceInGivesSilenceOut)
{
    oq::Dust d;
    d.prepare(48000.0);
    d.set(params(1.0f, 1.0f));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    float l, r;
    for (int n = 0; n < 30000; ++n)
        d.process(noise(rng), noise(rng), l, r);
    d.reset();
    int mostActive = 0;
    for (int n = 0; n < 96000; ++n) {
        d.process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
        mostActive = std::max(mostActive, activeCount(d));
    }
    EXPECT_GT(mostActive, 5); // grains kept starting
}

// Blocks give what sample-by-sample calls give, with the grains played four
// samples at a time on either path: while the lines fill, at full density,
// across a freeze and after a reset.
TEST(Dust, BlocksMatchSamplesOnEitherPath)
{
    for (bool wide : { false, true }) {
        if (wide && !oq::useWideSimd())
            continue;
        oq::Dust blocks, samples;
        blocks.prepare(48000.0);
        samples.prepare(48000.0);
        blocks.wide = wide;
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
        const int lengths[] = { 512, 1, 3, 4, 7, 64, 100, 256, 333 };
        float inL[512], inR[512], outL[512], outR[512];
        int n = 0;
        for (int round = 0; n < 200000; ++round) {
            const bool freeze = n > 120000 && n < 130000;
            const oq::AlgoParams p = params(round % 3 == 0 ? 1.0f : 0.4f, 1.0f, freeze);
            blocks.set(p);
            samples.set(p);
            if (n > 160000 && n < 160600) {
                blocks.reset();
                samples.reset();
            }
            const int len = lengths[round % 9];
            for (int i = 0; i < len; ++i) {
                inL[i] = n + i < 150000 ? noise(rng) : 0.0f;
                inR[i] = noise(rng) * 0.5f;
            }
            blocks.processBlock(inL, inR, outL, outR, len);
            for (int i = 0; i < len; ++i, ++n) {
                float l, r;
                samples.process(inL[i], inR[i], l, r);
                ASSERT_EQ(outL[i], l) << wide << " n " << n;
                ASSERT_EQ(outR[i], r) << wide << " n " << n;
            }
        }
    }
}

} // namespace
