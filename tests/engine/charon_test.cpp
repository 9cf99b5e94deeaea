#include "engine/allpass.h"
#include "engine/charon.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<oq::Charon> makeCharon(double rate, const oq::AlgoParams& p)
{
    auto c = std::make_unique<oq::Charon>();
    c->prepare(rate);
    c->set(p);
    return c;
}

TEST(Charon, FirstArrivalComesFromTheShortestNaveLine)
{
    // size 1/6 gives the size factor 1.2 * size + 0.8 = 1 exactly, the factor of
    // the network's default set, so the lines do not glide. The bloom and input
    // allpasses pass -g x at once, so the first arrival is line 0 (left, 41.3 ms
    // = 1982.4 samples) or line 1 (right, 47.9 ms = 2299.2 samples). The read
    // sits at delay + 2 (modDepth 0): c = int(1984.4) = 1984, and the cubic's
    // newer neighbour (delay c - 1) reaches the sample written at 0 when
    // n = c - 1 = 1983; right: c = int(2301.2) = 2301, n = 2300.
    oq::AlgoParams p;
    p.size = 1.0f / 6.0f;
    p.modDepth = 0.0f;
    ASSERT_EQ(1.2f * p.size + 0.8f, 1.0f);
    const int firstArrival[2] = { 1983, 2300 };
    for (float bloom : { 0.0f, 1.0f }) {
        p.charA = bloom;
        auto c = makeCharon(48000.0, p);
        EXPECT_EQ(c->fdn.currentDelay[0], c->fdn.targetDelay[0]);
        for (int ch = 0; ch < 2; ++ch) {
            c->reset();
            int first = -1;
            bool otherChannel = false;
            for (int n = 0; n < 3000 && first < 0; ++n) {
                const float x = n == 0 ? 1.0f : 0.0f;
                float o[2];
                c->process(ch == 0 ? x : 0.0f, ch == 1 ? x : 0.0f, o[0], o[1]);
                if (o[ch] != 0.0f)
                    first = n;
                otherChannel = otherChannel || o[1 - ch] != 0.0f;
            }
            EXPECT_EQ(first, firstArrival[ch]) << "bloom " << bloom << " channel " << ch;
            // The other side is only reached through the matrix, a second line later.
            EXPECT_FALSE(otherChannel) << "bloom " << bloom << " channel " << ch;
        }
    }
}

TEST(Charon, BloomDiffusersUseTheirDelaysAndGain)
{
    struct Case {
        float charA, gain;
        float delay[6]; // left stages 1..3, right stages 1..3, in samples at 48 kHz
    };
    // spread * (k * t * 48000) + 4 with t = 43, 71, 113 ms and k = 1 / 1.09;
    // charA 0: spread 0.05, gain 0.25; charA 1: spread 1, gain 0.75.
    const Case cases[] = {
        { 0.0f, 0.25f, { 107.2f, 174.4f, 275.2f, 116.488f, 189.736f, 299.608f } },
        { 1.0f, 0.75f, { 2068.0f, 3412.0f, 5428.0f, 2253.76f, 3718.72f, 5916.16f } },
    };
    const float t[3] = { 0.043f, 0.071f, 0.113f };
    for (const Case& cs : cases) {
        oq::AlgoParams p;
        p.charA = cs.charA;
        auto c = makeCharon(48000.0, p);

        // A reference chain of plain allpasses with the expected delays.
        const float spread = 0.95f * cs.charA + 0.05f;
        oq::DelayLine ref[6];
        float d[6];
        for (int i = 0; i < 6; ++i) {
            ref[i].prepare((int) (0.18 * 48000.0) + 64);
            d[i] = spread * ((i < 3 ? 1.0f : 1.09f) * t[i % 3] * 48000.0f) + 4.0f;
            EXPECT_NEAR(d[i], cs.delay[i], 2e-3f) << "charA " << cs.charA << " stage " << i;
            EXPECT_EQ(c->bloomDiffusers[i].buffer.size(), ref[i].buffer.size());
        }

        std::mt19937 rng(17);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int n = 0; n < 8000; ++n) {
            float x[2] = { n == 0 ? 1.0f : dist(rng), n == 0 ? 1.0f : dist(rng) };
            float l, r;
            c->process(x[0], x[1], l, r);
            if (n == 0) {
                // The second stage stores its input, the first stage's -g.
                EXPECT_EQ(c->bloomDiffusers[1].buffer[0], -cs.gain);
                EXPECT_EQ(c->bloomDiffusers[4].buffer[0], -cs.gain);
            }
            for (int i = 0; i < 6; ++i)
                x[i / 3] = oq::allpass(ref[i], d[i], cs.gain, x[i / 3]);
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(c->bloomDiffusers[i].buffer == ref[i].buffer) << "charA " << cs.charA << " stage " << i;
    }
}

TEST(Charon, LongestBloomDelayFitsTheBufferAtEveryRate)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 }) {
        oq::Charon c;
        c.prepare(rate);
        const float longest = 1.0f * (1.09f * 0.113f * (float) rate) + 4.0f;
        EXPECT_EQ(c.bloomDiffusers[5].mask + 1, oq::nextPow2((int) (0.18 * rate) + 64 + 4)) << rate;
        EXPECT_LE(longest, (float) ((int) (0.18 * rate) + 64)) << rate;
    }
}

TEST(Charon, ExactSilenceAfterReset)
{
    oq::AlgoParams p;
    p.charA = 1.0f;
    p.decaySeconds = 30.0f;
    auto c = makeCharon(48000.0, p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 10000; ++n)
        c->process(dist(rng), dist(rng), l, r);
    c->reset();
    for (int n = 0; n < 20000; ++n) {
        c->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

} // namespace
