#include "engine/delay_tables.h"
#include "engine/early_reflections.h"
#include "engine/hall.h"
#include "engine/room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

template <class A>
std::unique_ptr<A> make(double rate, const oq::AlgoParams& p = {})
{
    auto a = std::make_unique<A>();
    a->prepare(rate);
    a->set(p);
    return a;
}

oq::AlgoParams params(float size, float charA = 0.5f, float charB = 0.5f)
{
    oq::AlgoParams p;
    p.size = size;
    p.charA = charA;
    p.charB = charB;
    return p;
}

// The reflections evaluated literally: tap gains and low-pass coefficient
// recomputed on every sample, the exponential kept from being folded at
// compile time. The class under test must match it bit for bit.
struct LiteralReflections {
    oq::DelayLine line;
    oq::OnePole lowpassL, lowpassR;
    float sampleRate = 48000.0f;

    void prepare(double rate)
    {
        sampleRate = (float) rate;
        line.prepare((int) (0.25 * rate));
    }

    void process(float in, float scale, float tone, float& outL, float& outR)
    {
        static const float tL[12] = { 4.3f, 7.9f, 11.3f, 15.7f, 19.1f, 23.9f, 29.3f, 34.7f, 41.1f, 47.3f, 55.9f, 63.1f };
        static const float tR[12] = { 5.1f, 8.7f, 12.9f, 14.3f, 21.7f, 25.3f, 31.9f, 37.1f, 43.7f, 51.3f, 58.1f, 66.7f };
        static volatile float k = -0.22f;
        line.push(in);
        const int w = line.writeIndex;
        float sumL = 0.0f, sumR = 0.0f;
        for (int i = 0; i < 12; ++i) {
            const float g = std::exp(k * (float) i) * (i % 2 == 0 ? 0.9f : -0.8f);
            const int mL = std::clamp((int) (tL[i] * scale * 0.001f * sampleRate), 1, line.mask - 2);
            const int mR = std::clamp((int) (tR[i] * scale * 0.001f * sampleRate), 1, line.mask - 2);
            sumL += g * line.buffer[(size_t) ((w - mL) & line.mask)];
            sumR += g * line.buffer[(size_t) ((w - mR) & line.mask)];
        }
        const float fc = std::min(std::max(1500.0f * std::pow(12.0f, std::clamp(tone, 0.0f, 1.0f)), 10.0f),
                                  0.49f * sampleRate);
        lowpassL.coeff = lowpassR.coeff = oq::OnePole::coeffFor(fc, sampleRate);
        outL = 0.45f * lowpassL.process(sumL);
        outR = 0.45f * lowpassR.process(sumR);
    }
};

TEST(EarlyReflections, MatchesTheLiteralEvaluationBitForBit)
{
    const float scales[] = { 0.0f, 0.001f, 0.5f, 0.84f, 1.12f, 2.24f, 3.36f, 8.0f };
    const float tones[] = { -1.0f, 0.0f, 0.3f, 0.7f, 1.0f, 2.0f };
    for (double rate : { 48000.0, 44100.0, 22050.0 }) {
        oq::EarlyReflections er;
        LiteralReflections ref;
        er.prepare(rate);
        ref.prepare(rate);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int n = 0; n < 60000; ++n) {
            const float scale = scales[(n / 256) % 8];
            const float tone = tones[(n / 384) % 6];
            const float x = dist(rng);
            float l, r, el, erOut;
            er.process(x, scale, tone, l, r);
            ref.process(x, scale, tone, el, erOut);
            ASSERT_EQ(l, el) << rate << " n " << n;
            ASSERT_EQ(r, erOut) << rate << " n " << n;
        }
    }
}

// The block form, eight or four samples side by side, gives what
// sample-by-sample calls give, for any block length.
TEST(EarlyReflections, BlocksMatchSamplesOnEitherPath)
{
    for (bool wide : { false, true }) {
        if (wide && !oq::useWideSimd())
            continue;
        oq::EarlyReflections blocks, samples;
        blocks.prepare(48000.0);
        samples.prepare(48000.0);
        blocks.wide = wide;
        std::mt19937 rng(12);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        const int lengths[] = { 256, 1, 3, 7, 8, 13, 64, 100, 512 };
        float in[512], outL[512], outR[512];
        int n = 0;
        for (int round = 0; n < 40000; ++round) {
            // The line fills (16384 slots) before the block form takes over.
            const int len = n < 17000 ? 256 : lengths[round % 9];
            const float scale = n < 30000 ? 1.12f : 0.84f;
            const float tone = round % 5 == 0 ? 0.2f : 0.6f;
            for (int i = 0; i < len; ++i)
                in[i] = dist(rng);
            blocks.processBlock(in, scale, tone, outL, outR, len);
            for (int i = 0; i < len; ++i, ++n) {
                float l, r;
                samples.process(in[i], scale, tone, l, r);
                ASSERT_EQ(outL[i], l) << wide << " n " << n;
                ASSERT_EQ(outR[i], r) << wide << " n " << n;
            }
        }
    }
}

TEST(EarlyReflections, TapClamps)
{
    const double rate = 48000.0;
    // Below one sample every tap reads the current input (m = 1); 66.7 ms
    // at scale 0.0003 is 0.96 samples.
    for (float scale : { 0.0003f, 0.0f, -5.0f, std::nanf("") }) {
        oq::EarlyReflections er;
        er.prepare(rate);
        float l, r;
        er.process(1.0f, scale, 1.0f, l, r);
        float gains = 0.0f;
        for (int i = 0; i < 12; ++i)
            gains += std::exp(-0.22f * (float) i) * (i % 2 == 0 ? 0.9f : -0.8f);
        const float c = oq::OnePole::coeffFor(18000.0f, 48000.0f);
        EXPECT_NEAR(l, 0.45f * c * gains, 1e-6f) << scale;
        EXPECT_EQ(r, l) << scale;
    }

    // Beyond the line every tap is held at mask - 2 and reads the sample
    // pushed mask - 3 samples before: 16380 at 48 kHz (16384 slots).
    for (float scale : { 100.0f, 1e30f, std::numeric_limits<float>::infinity() }) {
        oq::EarlyReflections er;
        er.prepare(rate);
        ASSERT_EQ(er.line.mask, 16383);
        int first = -1;
        for (int n = 0; n < 17000 && first < 0; ++n) {
            float l, r;
            er.process(n == 0 ? 1.0f : 0.0f, scale, 0.5f, l, r);
            if (l != 0.0f) {
                first = n;
                EXPECT_NE(r, 0.0f);
            }
        }
        EXPECT_EQ(first, 16380) << scale;
    }
}

TEST(EarlyReflections, ToneClamps)
{
    struct Case {
        double rate;
        float tone, hz;
    };
    const Case cases[] = {
        { 48000.0, -1.0f, 1500.0f },   { 48000.0, 0.0f, 1500.0f },    { 48000.0, 1.0f, 18000.0f },
        { 48000.0, 3.0f, 18000.0f },   { 22050.0, 1.0f, 10804.5f },   { 22050.0, 0.0f, 1500.0f },
    };
    for (const Case& c : cases) {
        oq::EarlyReflections er;
        er.prepare(c.rate);
        float l, r;
        er.process(0.0f, 1.0f, c.tone, l, r);
        EXPECT_FLOAT_EQ(er.lowpassL.coeff, oq::OnePole::coeffFor(c.hz, (float) c.rate)) << c.rate << " " << c.tone;
        EXPECT_EQ(er.lowpassR.coeff, er.lowpassL.coeff);
    }

    // Hall's tone 0.7: 1500 * 12^0.7 = 8541.185 Hz, held at 0.49 times a low rate.
    EXPECT_NEAR(1500.0f * std::pow(12.0f, 0.7f), 8541.185f, 0.01f);
    auto hall = make<oq::Hall>(48000.0);
    float l, r;
    hall->process(0.0f, 0.0f, l, r);
    EXPECT_EQ(hall->reflections.lowpassL.coeff,
              oq::OnePole::coeffFor(1500.0f * std::pow(12.0f, 0.7f), 48000.0f));
    auto slow = make<oq::Hall>(16000.0);
    slow->process(0.0f, 0.0f, l, r);
    EXPECT_EQ(slow->reflections.lowpassL.coeff, oq::OnePole::coeffFor(0.49f * 16000.0f, 16000.0f));
}

TEST(EarlyReflections, LineSizeAndReset)
{
    oq::EarlyReflections er;
    er.prepare(44100.0);
    EXPECT_EQ(er.line.buffer.size(), 16384u); // int(0.25 * 44100) + 4 -> 16384
    EXPECT_EQ(er.sampleRate, 44100.0f);
    float l, r;
    for (int n = 0; n < 100; ++n)
        er.process(1.0f, 1.0f, 0.5f, l, r);
    er.reset();
    EXPECT_EQ(er.line.writeIndex, 100);
    EXPECT_EQ(er.lowpassL.state, 0.0f);
    EXPECT_EQ(er.lowpassR.state, 0.0f);
    for (int d = 0; d <= er.line.mask + 1; ++d)
        ASSERT_EQ(er.line.tap(d), 0.0f) << d;
}

// The first sound is the reflections' first tap: 4.3 ms (left) and 5.1 ms
// (right) times the tap scale, m = int(ms * scale * 0.001 * rate), read
// m - 1 samples after the impulse. Hall's tap scale is 1.4 (1.6 size + 0.8),
// Room's 0.8 (1.1 size + 0.5). The network needs at least its shortest line
// (11.3 ms * 0.5 in Room) before it answers. E.g. Hall, 48 kHz, size 0.5:
// 4.3 * 2.24 * 48 = 462.3 -> 461, 5.1 * 2.24 * 48 = 548.4 -> 547; Room:
// 4.3 * 0.84 * 48 = 173.4 -> 172, 5.1 * 0.84 * 48 = 205.6 -> 204. Its value
// is the first tap's 0.9 through the fresh low-pass (c) and the 0.45 output
// gain, times the early level.
TEST(HallRoom, FirstArrivalOfAnImpulse)
{
    struct Case {
        bool hall;
        double rate;
        float size;
        int firstL, firstR;
    };
    const Case cases[] = {
        { true, 48000.0, 0.5f, 461, 547 },  { true, 48000.0, 0.0f, 230, 273 },
        { true, 48000.0, 1.0f, 692, 821 },  { true, 44100.0, 1.0f, 636, 754 },
        { false, 48000.0, 0.5f, 172, 204 }, { false, 48000.0, 0.0f, 81, 96 },
        { false, 48000.0, 1.0f, 263, 312 }, { false, 44100.0, 0.5f, 158, 187 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<oq::Algorithm> a;
        float level, hz;
        if (c.hall) {
            a = make<oq::Hall>(c.rate, params(c.size));
            level = 0.5f;
            hz = 1500.0f * std::pow(12.0f, 0.7f);
        } else {
            a = make<oq::Room>(c.rate, params(c.size));
            level = 0.8f;
            hz = 1500.0f * std::pow(12.0f, 0.5f);
        }
        int seenL = -1, seenR = -1;
        float valueL = 0.0f, valueR = 0.0f;
        for (int n = 0; n < 2000 && (seenL < 0 || seenR < 0); ++n) {
            float l, r;
            a->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
            if (seenL < 0 && l != 0.0f) {
                seenL = n;
                valueL = l;
            }
            if (seenR < 0 && r != 0.0f) {
                seenR = n;
                valueR = r;
            }
        }
        const char* name = c.hall ? "hall" : "room";
        EXPECT_EQ(seenL, c.firstL) << name << " " << c.rate << " size " << c.size;
        EXPECT_EQ(seenR, c.firstR) << name << " " << c.rate << " size " << c.size;
        const float expected = level * 0.45f * oq::OnePole::coeffFor(hz, (float) c.rate) * 0.9f;
        EXPECT_NEAR(valueL, expected, 1e-6f) << name;
        EXPECT_NEAR(valueR, expected, 1e-6f) << name;
    }
}

TEST(HallRoom, HallMappings)
{
    const float sr = 48000.0f;
    oq::AlgoParams p = params(0.0f, 0.3f, 0.25f);
    p.dampHz = 4000.0f;
    p.modDepth = 0.5f;
    p.modRate = 2.0f;
    auto hall = make<oq::Hall>(sr, p);
    EXPECT_FLOAT_EQ(hall->sizeScale, 0.8f);
    EXPECT_EQ(hall->earlyLevel, 0.3f);
    EXPECT_FLOAT_EQ(hall->fdn.allpassGain, 0.45f); // charB is the diffusion
    EXPECT_EQ(hall->fdn.modRate, 2.0f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(hall->fdn.baseMs[i], oq::ms::hall[i]);
        EXPECT_EQ(hall->fdn.targetDelay[i], oq::ms::hall[i] * hall->sizeScale * 0.001f * sr);
        EXPECT_EQ(hall->fdn.damping.coeff[i], oq::OnePole::coeffFor(4000.0f, sr));
        EXPECT_EQ(hall->fdn.modDepth[i], std::min(0.08f * hall->fdn.targetDelay[i], 0.012f * sr) * 0.5f);
    }
    // Sized for 2.6 times the table: line 7 holds 73.3 * 2.6 ms + 600 samples.
    EXPECT_EQ(hall->fdn.line[7].buffer.size(), 16384u);

    p = params(1.0f, 1.0f, 1.0f);
    p.freeze = true;
    hall->set(p);
    EXPECT_FLOAT_EQ(hall->sizeScale, 2.4f);
    EXPECT_EQ(hall->earlyLevel, 1.0f);
    EXPECT_FLOAT_EQ(hall->fdn.allpassGain, 0.75f);
    EXPECT_TRUE(hall->frozen);
    EXPECT_TRUE(hall->fdn.frozen);
}

TEST(HallRoom, RoomMappings)
{
    const float sr = 48000.0f;
    struct Case {
        float size, charA, charB, sizeScale, earlyLevel, dampFactor;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.5f, 0.2f, 0.4f },
        { 1.0f, 1.0f, 1.0f, 1.6f, 1.4f, 1.1f },
        { 0.5f, 0.5f, 0.5f, 1.05f, 0.8f, 0.75f },
    };
    for (const Case& c : cases) {
        oq::AlgoParams p = params(c.size, c.charA, c.charB);
        p.dampHz = 6000.0f;
        p.modDepth = 0.5f;
        auto room = make<oq::Room>(sr, p);
        EXPECT_FLOAT_EQ(room->sizeScale, c.sizeScale);
        EXPECT_FLOAT_EQ(room->earlyLevel, c.earlyLevel);
        EXPECT_EQ(room->walls, c.charB);
        EXPECT_FLOAT_EQ(room->fdn.allpassGain, 0.65f); // fixed diffusion 0.75
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(room->fdn.baseMs[i], oq::ms::room[i]);
            EXPECT_EQ(room->fdn.targetDelay[i], std::max(24.0f, oq::ms::room[i] * room->sizeScale * 0.001f * sr));
            // Only 0.6 of the modulation depth reaches the network.
            EXPECT_FLOAT_EQ(room->fdn.modDepth[i], std::min(0.08f * room->fdn.targetDelay[i], 0.012f * sr) * 0.3f);
        }
        EXPECT_FLOAT_EQ(room->fdn.damping.coeff[0], oq::OnePole::coeffFor(6000.0f * c.dampFactor, sr))
            << c.charB;
    }
}

// Hall: charA 0 takes the reflections out of the output while half of them
// still feed the network. Room: they feed it at full level and charA 0 leaves
// them at 0.2 in the output, beside 0.8 of the network.
TEST(HallRoom, ReflectionsReachNetworkAndOutput)
{
    for (bool isHall : { true, false }) {
        const double rate = 48000.0;
        oq::AlgoParams p = params(0.7f, 0.0f, 0.4f);
        p.modDepth = 0.6f;
        std::unique_ptr<oq::Algorithm> a;
        auto fdn = std::make_unique<oq::Fdn<8>>();
        oq::EarlyReflections er;
        float sizeScale;
        if (isHall) {
            a = make<oq::Hall>(rate, p);
            fdn->prepare(rate, oq::ms::hall, 2.6f);
            sizeScale = 1.6f * p.size + 0.8f;
            fdn->set(p.decaySeconds, sizeScale, p.dampHz, p.lowMult, p.modDepth, p.modRate, p.charB, false);
        } else {
            a = make<oq::Room>(rate, p);
            fdn->prepare(rate, oq::ms::room, 1.8f);
            sizeScale = 1.1f * p.size + 0.5f;
            fdn->set(p.decaySeconds, sizeScale, p.dampHz * (0.7f * p.charB + 0.4f), p.lowMult, 0.6f * p.modDepth,
                     p.modRate, 0.75f, false);
        }
        er.prepare(rate);

        std::mt19937 rng(9);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int n = 0; n < 20000; ++n) {
            const float inL = dist(rng), inR = dist(rng);
            float l, r, eL, eR, fL, fR;
            a->process(inL, inR, l, r);
            if (isHall) {
                er.process(0.5f * (inL + inR), 1.4f * sizeScale, 0.7f, eL, eR);
                fdn->process(inL + 0.5f * eL, inR + 0.5f * eR, fL, fR);
                ASSERT_EQ(l, fL) << n;
                ASSERT_EQ(r, fR) << n;
            } else {
                er.process(0.5f * (inL + inR), 0.8f * sizeScale, p.charB, eL, eR);
                fdn->process(inL + eL, inR + eR, fL, fR);
                ASSERT_EQ(l, 0.8f * fL + 0.2f * eL) << n;
                ASSERT_EQ(r, 0.8f * fR + 0.2f * eR) << n;
            }
        }
    }

    // With charA 0 the hall is silent until the network answers.
    auto hall = make<oq::Hall>(48000.0, params(0.5f, 0.0f));
    for (int n = 0; n < 1000; ++n) {
        float l, r;
        hall->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

template <class A>
void expectFreezeIgnoresInput()
{
    oq::AlgoParams p = params(0.6f);
    auto a = make<A>(48000.0, p);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 10000; ++n)
        a->process(dist(rng), dist(rng), l, r);
    p.freeze = true;
    a->set(p);
    auto b = std::make_unique<A>(*a);
    bool heard = false;
    for (int n = 0; n < 30000; ++n) {
        float lb, rb;
        a->process(dist(rng), dist(rng), l, r);
        b->process(0.0f, 0.0f, lb, rb);
        ASSERT_EQ(l, lb) << n;
        ASSERT_EQ(r, rb) << n;
        heard = heard || l != 0.0f;
    }
    EXPECT_TRUE(heard);
}

TEST(HallRoom, FreezeIgnoresTheInput)
{
    expectFreezeIgnoresInput<oq::Hall>();
    expectFreezeIgnoresInput<oq::Room>();
}

template <class A>
void expectSilenceAfterReset()
{
    auto a = make<A>(44100.0, params(1.0f, 1.0f, 1.0f));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int n = 0; n < 20000; ++n)
        a->process(dist(rng), dist(rng), l, r);
    a->reset();
    // Longer than the reflections' 0.25 s line and every network line.
    for (int n = 0; n < 30000; ++n) {
        a->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

TEST(HallRoom, SilenceAfterResetIsExact)
{
    expectSilenceAfterReset<oq::Hall>();
    expectSilenceAfterReset<oq::Room>();
}

TEST(HallRoom, MadeByIndex)
{
    EXPECT_NE(dynamic_cast<oq::Hall*>(oq::makeAlgorithm(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<oq::Room*>(oq::makeAlgorithm(2).get()), nullptr);
}

} // namespace

namespace {

// The block form of the reflections reads four samples side by side behind
// pushes made ahead; it must give the per-sample output to the bit: before
// the line is full, once it is and wraps, on scale and tone changes, and
// with taps so long that a block would reach its own later pushes.
TEST(EarlyReflections, BlockEqualsPerSample)
{
    oq::EarlyReflections blocks, samples;
    blocks.prepare(48000.0);
    samples.prepare(48000.0);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const int lengths[] = { 700, 1, 3, 64, 256, 300, 129 };
    std::vector<float> in(700), outL(700), outR(700);
    for (int b = 0; b < 160; ++b) {
        const float scale = b < 100 ? (b % 25 == 0 ? 1.1f : 1.2f) : 6.0f; // 6: the long taps clamp at the end of the line
        const float tone = b % 17 == 0 ? 0.2f : 0.7f;
        const int n = lengths[b % 7];
        for (int j = 0; j < n; ++j)
            in[(size_t) j] = dist(rng);
        blocks.processBlock(in.data(), scale, tone, outL.data(), outR.data(), n);
        for (int j = 0; j < n; ++j) {
            float l, r;
            samples.process(in[(size_t) j], scale, tone, l, r);
            ASSERT_EQ(outL[(size_t) j], l) << "block " << b << ", sample " << j;
            ASSERT_EQ(outR[(size_t) j], r) << "block " << b << ", sample " << j;
        }
    }
    EXPECT_TRUE(blocks.line.full());
}

} // namespace
