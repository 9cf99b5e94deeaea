#include "engine/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<oq::Spring> makeSpring(double rate, const oq::AlgoParams& p)
{
    auto s = std::make_unique<oq::Spring>();
    s->prepare(rate);
    s->set(p);
    return s;
}

oq::AlgoParams dripParams()
{
    oq::AlgoParams p; // size 0.5, charA 0.5
    p.charB = 1.0f;   // dripCoeff 0.78 keeps the 72-stage direct path audible
    p.modDepth = 0.0f;
    return p;
}

TEST(Spring, ImpulseIsHeardAtOnceThroughDispersersAndFilters)
{
    auto s = makeSpring(48000.0, dripParams());
    float l = 0.0f, r = 0.0f;
    s->process(1.0f, 1.0f, l, r);

    // From zero state every stage is y = a * x, so sample 0 is
    // 0.6 * a^72 through the two biquads' b0, times the output gain 1.2.
    const float a = 0.43f * 1.0f + 0.35f;
    float x = 0.6f;
    for (int k = 0; k < 72; ++k)
        x = a * x;
    oq::Biquad lp, hp;
    lp.setLowPass(oq::AlgoParams {}.dampHz, 48000.0f, 1.4f);
    hp.setHighPass(110.0f, 48000.0f, 1.4f);
    const float expected = 1.2f * hp.process(lp.process(x));
    EXPECT_EQ(l, expected);
    EXPECT_EQ(r, expected);
    EXPECT_NEAR(l, 1.2097635e-9f, 1e-15f);
}

TEST(Spring, FirstEchoArrivesOneSpringDelayLater)
{
    // size 0.5, charA 0.5: D = (0.45 * 0.5 + 0.8) * (0.05 * 0.5 + 0.026) * 48000
    // = 1.025 * 0.051 * 48000 = 2509.2 samples (right: 1.13 D = 2835.4).
    // The line is pushed before it is read, so at sample n the cubic's newer
    // neighbour (delay c - 1, c = int(D + offset)) holds the sample pushed at
    // n - c + 2: the impulse's first output comes back at n = c - 2 and, one
    // sample later through the loop, changes the output at n = c - 1.
    // With modDepth 1 and the wobble at its crest (phase 0.25) the left delay
    // is 6 samples longer and the right one 6 shorter; at the trough the reverse.
    struct Case {
        float modDepth;
        double phaseAtEcho;
        int heard[2];
    };
    const Case cases[] = {
        { 0.0f, 0.25, { 2508, 2834 } }, // c = 2509, 2835
        { 1.0f, 0.25, { 2514, 2828 } }, // 2515.2, 2829.4
        { 1.0f, 0.75, { 2502, 2840 } }, // 2503.2, 2841.4
    };
    for (const Case& cs : cases) {
        oq::AlgoParams p = dripParams();
        p.modDepth = cs.modDepth;
        auto s = makeSpring(48000.0, p);
        oq::AlgoParams noLoop = p;
        noLoop.decaySeconds = 1e-6f; // feedback gain 10^-huge = 0
        auto ref = makeSpring(48000.0, noLoop);
        ASSERT_EQ(ref->feedbackGain[0], 0.0f);
        EXPECT_NEAR(s->springDelay[0], 2509.2f, 1e-3f);
        EXPECT_NEAR(s->springDelay[1], 2835.396f, 1e-3f);

        for (int c = 0; c < 2; ++c) {
            s->reset();
            ref->reset();
            // The wobble moves 0.7 / 48000 cycles per sample; centre the
            // chosen phase on the echo.
            s->lfoPhase = cs.phaseAtEcho - cs.heard[c] * (double) (0.7f / 48000.0f);
            int returned = -1, heard = -1;
            for (int n = 0; n < 4000 && heard < 0; ++n) {
                const float x = n == 0 ? 1.0f : 0.0f;
                float o[2], q[2];
                s->process(c == 0 ? x : 0.0f, c == 1 ? x : 0.0f, o[0], o[1]);
                ref->process(c == 0 ? x : 0.0f, c == 1 ? x : 0.0f, q[0], q[1]);
                if (returned < 0 && s->feedback[c] != 0.0f)
                    returned = n;
                if (o[c] != q[c])
                    heard = n;
            }
            EXPECT_EQ(returned, cs.heard[c] - 1) << "depth " << cs.modDepth << " phase " << cs.phaseAtEcho << " channel " << c;
            EXPECT_EQ(heard, cs.heard[c]) << "depth " << cs.modDepth << " phase " << cs.phaseAtEcho << " channel " << c;
        }
    }
}

TEST(Spring, ChannelsStayIndependent)
{
    oq::AlgoParams p;
    p.decaySeconds = 30.0f;
    p.modDepth = 1.0f;
    auto s = makeSpring(48000.0, p);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int fed = 0; fed < 2; ++fed) {
        s->reset();
        const int other = 1 - fed;
        double energy = 0.0;
        bool leaked = false;
        for (int n = 0; n < 24000; ++n) {
            const float x = n < 2000 ? dist(rng) : 0.0f;
            float o[2];
            s->process(fed == 0 ? x : 0.0f, fed == 1 ? x : 0.0f, o[0], o[1]);
            energy += (double) o[fed] * o[fed];
            leaked = leaked || o[other] != 0.0f;
        }
        EXPECT_GT(energy, 1.0) << "fed channel " << fed;
        EXPECT_FALSE(leaked) << "fed channel " << fed;
    }
}

TEST(Spring, FeedbackGainIsCappedAndFrozenAt0999)
{
    struct Case {
        float decay, size, charA;
        bool freeze;
        float delay0, gain0, gain1;
    };
    const Case cases[] = {
        // uncapped 10^(-3 * 998.4 / 48000 / 30) = 0.9952 (right 0.9946)
        { 30.0f, 0.0f, 0.0f, false, 998.4f, 0.985f, 0.985f },
        { 30.0f, 0.0f, 0.0f, true, 998.4f, 0.999f, 0.999f },
        { 0.2f, 1.0f, 1.0f, true, 4560.0f, 0.999f, 0.999f },
        // 10^(-3 * 0.095 / 0.2) and 10^(-3 * 0.10735 / 0.2)
        { 0.2f, 1.0f, 1.0f, false, 4560.0f, 0.0375837f, 0.0245330f },
    };
    oq::Spring s;
    s.prepare(48000.0);
    for (const Case& c : cases) {
        oq::AlgoParams p;
        p.decaySeconds = c.decay;
        p.size = c.size;
        p.charA = c.charA;
        p.freeze = c.freeze;
        s.set(p);
        EXPECT_NEAR(s.springDelay[0], c.delay0, 1e-3f);
        EXPECT_EQ(s.springDelay[1], 1.13f * s.springDelay[0]);
        EXPECT_NEAR(s.feedbackGain[0], c.gain0, 1e-6f) << c.decay << " " << c.freeze;
        EXPECT_NEAR(s.feedbackGain[1], c.gain1, 1e-6f) << c.decay << " " << c.freeze;
    }
}

TEST(Spring, FrozenIgnoresInput)
{
    oq::AlgoParams p;
    p.freeze = true;
    auto s = makeSpring(48000.0, p);
    for (int n = 0; n < 5000; ++n) {
        float l, r;
        s->process(1.0f, -1.0f, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

TEST(Spring, DampingFrequencyClamps)
{
    struct Case {
        double rate;
        float dampHz, expectedHz;
    };
    const Case cases[] = {
        { 48000.0, 18000.0f, 6500.0f }, { 48000.0, 6500.0f, 6500.0f }, { 48000.0, 3000.0f, 3000.0f },
        { 48000.0, 5.0f, 10.0f },       { 48000.0, -1.0f, 10.0f },     { 8000.0, 6000.0f, 3600.0f },
    };
    for (const Case& c : cases) {
        oq::Spring s;
        s.prepare(c.rate);
        oq::AlgoParams p;
        p.dampHz = c.dampHz;
        s.set(p);
        oq::Biquad expected, high;
        expected.setLowPass(c.expectedHz, (float) c.rate, 1.4f);
        high.setHighPass(110.0f, (float) c.rate, 1.4f);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(s.lowPass[ch].b0, expected.b0) << c.dampHz;
            EXPECT_EQ(s.lowPass[ch].a1, expected.a1) << c.dampHz;
            EXPECT_EQ(s.lowPass[ch].a2, expected.a2) << c.dampHz;
            EXPECT_EQ(s.highPass[ch].b0, high.b0);
            EXPECT_EQ(s.highPass[ch].a2, high.a2);
        }
    }
}

TEST(Spring, WobbleRunsAtFixed07HzWhateverTheSharedRate)
{
    oq::AlgoParams slow;
    slow.modDepth = 1.0f;
    slow.modRate = 0.25f;
    oq::AlgoParams fast = slow;
    fast.modRate = 4.0f;
    auto a = makeSpring(48000.0, slow);
    auto b = makeSpring(48000.0, fast);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // One cycle of 0.7 Hz is 68571.4 samples at 48 kHz.
    for (int n = 0; n < 68571; ++n) {
        const float x = n < 3000 ? dist(rng) : 0.0f;
        float al, ar, bl, br;
        a->process(x, -x, al, ar);
        b->process(x, -x, bl, br);
        ASSERT_EQ(al, bl) << n;
        ASSERT_EQ(ar, br) << n;
    }
    EXPECT_GT(a->lfoPhase, 0.9999);
    float l, r;
    a->process(0.0f, 0.0f, l, r);
    EXPECT_LT(a->lfoPhase, 1e-4);
}

TEST(Spring, LongestWobbledReadFitsTheLineAtEveryRate)
{
    oq::AlgoParams p;
    p.size = 1.0f;
    p.charA = 1.0f;
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 }) {
        oq::Spring s;
        s.prepare(rate);
        s.set(p);
        EXPECT_NEAR(s.springDelay[1], 1.13 * 0.095 * rate, 1e-4 * rate);
        EXPECT_LE(s.springDelay[1] + 6.0f, (float) (s.springLines[1].mask - 3)) << rate;
        EXPECT_LE(s.springDelay[1] + 6.0f, (float) (int) (0.12 * rate)) << rate;
    }
}

TEST(Spring, ExactSilenceAfterReset)
{
    oq::AlgoParams p;
    p.decaySeconds = 30.0f;
    p.modDepth = 1.0f;
    auto s = makeSpring(48000.0, p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 10000; ++n)
        s->process(dist(rng), dist(rng), l, r);
    s->reset();
    for (int n = 0; n < 20000; ++n) {
        s->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

} // namespace

// The block path runs the disperser a stage at a time over stretches of
// samples; it must give the per-sample path's output to the bit, also where
// the spring is so short (a negative size) that a stretch ends early, across
// parameter changes, freeze and odd block lengths.
TEST(Spring, BlockPathEqualsPerSamplePath)
{
    struct Case {
        double rate;
        float size, charA, modDepth;
    };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.5f, 0.3f }, { 44100.0, 0.0f, 0.0f, 1.0f }, { 96000.0, 1.0f, 1.0f, 0.7f },
        { 48000.0, -1.7f, 0.0f, 2.0f }, { 22050.0, -1.75f, -0.4f, 0.5f },
    };
    const int blockLengths[] = { 1, 2, 3, 64, 257, 511, 1024, 7 };
    for (const Case& c : cases) {
        oq::AlgoParams p;
        p.size = c.size;
        p.charA = c.charA;
        p.charB = 0.9f;
        p.modDepth = c.modDepth;
        auto perSample = makeSpring(c.rate, p);
        auto blocks = makeSpring(c.rate, p);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> inL(1024), inR(1024), outL(1024), outR(1024);
        for (int b = 0; b < 40; ++b) {
            p.freeze = b % 9 == 8;
            p.decaySeconds = b % 5 == 0 ? 30.0f : 1.5f;
            perSample->set(p);
            blocks->set(p);
            const int n = blockLengths[b % 8];
            for (int i = 0; i < n; ++i) {
                inL[(size_t) i] = b < 20 ? dist(rng) : 0.0f;
                inR[(size_t) i] = b < 20 ? dist(rng) : 0.0f;
            }
            blocks->processBlock(inL.data(), inR.data(), outL.data(), outR.data(), n);
            for (int i = 0; i < n; ++i) {
                float l, r;
                perSample->process(inL[(size_t) i], inR[(size_t) i], l, r);
                ASSERT_EQ(outL[(size_t) i], l) << "rate " << c.rate << ", size " << c.size << ", block " << b << ", sample " << i;
                ASSERT_EQ(outR[(size_t) i], r) << "rate " << c.rate << ", size " << c.size << ", block " << b << ", sample " << i;
            }
        }
    }
}

// The engine resets an algorithm mid-block when an output is not finite:
// taking back the rest of a block and resetting must leave the spring where
// a reset after the last kept sample would.
TEST(Spring, TakeBackThenResetEqualsResetAtThatSample)
{
    oq::AlgoParams p;
    p.modDepth = 1.0f;
    auto perSample = makeSpring(48000.0, p);
    auto blocks = makeSpring(48000.0, p);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> in(600), outL(600), outR(600);
    for (float& x : in)
        x = dist(rng);
    blocks->processBlock(in.data(), in.data(), outL.data(), outR.data(), 600);
    blocks->takeBack(600 - 345);
    blocks->reset();
    for (int i = 0; i < 345; ++i) {
        float l, r;
        perSample->process(in[(size_t) i], in[(size_t) i], l, r);
    }
    perSample->reset();
    EXPECT_EQ(blocks->lfoPhase, perSample->lfoPhase);
    EXPECT_EQ(blocks->springLines[0].writeIndex, perSample->springLines[0].writeIndex);
    blocks->processBlock(in.data(), in.data(), outL.data(), outR.data(), 600);
    for (int i = 0; i < 600; ++i) {
        float l, r;
        perSample->process(in[(size_t) i], in[(size_t) i], l, r);
        ASSERT_EQ(outL[(size_t) i], l) << i;
        ASSERT_EQ(outR[(size_t) i], r) << i;
    }
}
