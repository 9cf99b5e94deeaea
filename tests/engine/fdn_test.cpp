/*
 * Tests oq::Fdn against hand-worked numbers: buffer sizes and LFO rates after prepare, the values
 * set derives and clamps, when an impulse first comes out, and how reset, freeze, the size glide
 * and oversized delays behave. Later tests check that the AVX2 and SSE2 paths and the block forms
 * give the per-sample output to the bit. Networks come from makeFdn, which prepares them, and
 * prepare already applies a default set, so a test calls set itself when it needs other values.
 * fillWithNoise loads content, energy measures it, and the tests read the network's per-line
 * arrays directly.
 */
#include "engine/delay_tables.h"
#include "engine/fdn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

TEST(Allpass, ImpulseResponse)
{
    // Whole-sample delay D = 3, gain 0.5: h[0] = -g, h[D] = 1 - g^2, h[2D] = g (1 - g^2), ...
    oq::DelayLine line;
    line.prepare(16);
    const float g = 0.5f;
    float h[10];
    for (int n = 0; n < 10; ++n)
        h[n] = oq::allpass(line, 3.0f, g, n == 0 ? 1.0f : 0.0f);
    // Every value is an exact binary fraction, so exact comparison works; for example, h[6] = g(1
    // - g^2) = 0.5 * 0.75 = 0.375.
    const float expected[10] = { -0.5f, 0, 0, 0.75f, 0, 0, 0.375f, 0, 0, 0.1875f };
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(h[n], expected[n]) << "n = " << n;
}

TEST(DelayTables, Entries)
{
    EXPECT_EQ(oq::ms::hall[0], 29.7f);
    EXPECT_EQ(oq::ms::hall[7], 73.3f);
    EXPECT_EQ(oq::ms::room[0], 11.3f);
    EXPECT_EQ(oq::ms::room[7], 33.7f);
    EXPECT_EQ(oq::ms::nave[0], 41.3f);
    EXPECT_EQ(oq::ms::nave[15], 127.1f);
    for (int i = 1; i < 8; ++i) {
        EXPECT_LT(oq::ms::hall[i - 1], oq::ms::hall[i]);
        EXPECT_LT(oq::ms::room[i - 1], oq::ms::room[i]);
    }
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(oq::ms::nave[i - 1], oq::ms::nave[i]);
}

template <int N>
std::unique_ptr<oq::Fdn<N>> makeFdn(double rate, const float* table, float maxScale)
{
    auto fdn = std::make_unique<oq::Fdn<N>>();
    fdn->prepare(rate, table, maxScale);
    return fdn;
}

TEST(Fdn, BufferSizesAndAllpassDelays)
{
    auto fdn = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
    const int expectedLines[8] = { 8192, 8192, 8192, 8192, 8192, 8192, 16384, 16384 };
    for (int i = 0; i < 8; ++i) {
        // int(ms * 2.6 * 0.001 * 48000) + 600, then the line's 4-slot margin.
        const int maxDelay = (int) (oq::ms::hall[i] * 2.6f * 0.001f * 48000.0f) + 600;
        EXPECT_EQ((int) fdn->line[i].buffer.size(), oq::nextPow2(maxDelay + 4));
        EXPECT_EQ((int) fdn->line[i].buffer.size(), expectedLines[i]) << i;
        EXPECT_EQ(fdn->baseMs[i], oq::ms::hall[i]);
    }
    // For 4.71 ms, 4.71 * 1.1 * 48 = 248.7 truncates to 248, and adding 72 gives 320, which rounds
    // up to 512. For 12.73 ms, 672.2 truncates to 672, and adding 72 gives 744, which rounds up to
    // 1024.
    const int expectedAp[4] = { 512, 512, 1024, 1024 };
    const float apMs[4] = { 4.71f, 3.61f, 12.73f, 9.31f };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ((int) fdn->inputAllpasses[k].buffer.size(), expectedAp[k]);
        // The right allpasses share the left buffer sizes even though their delays are 1.07 times
        // longer.
        EXPECT_EQ(fdn->inputAllpasses[4 + k].buffer.size(), fdn->inputAllpasses[k].buffer.size());
        EXPECT_EQ(fdn->allpassDelays[k], apMs[k] * 0.001f * 48000.0f);
        EXPECT_EQ(fdn->allpassDelays[4 + k], apMs[k] * 1.07f * 0.001f * 48000.0f);
    }
    // Prepare ends with the default set and no glide.
    EXPECT_FLOAT_EQ(fdn->allpassGain, 0.59f);
    // From the default set, allpassGain is 0.6 * 0.4 + 0.35 = 0.59, compared loosely because float
    // arithmetic need not land on the float nearest 0.59. modRate is the default rate, 0.5.
    EXPECT_EQ(fdn->modRate, 0.5f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fdn->currentDelay[i], fdn->targetDelay[i]);
    EXPECT_EQ(fdn->targetDelay[0], 29.7f * 1.0f * 0.001f * 48000.0f);

    auto big = makeFdn<16>(44100.0, oq::ms::nave, 2.2f);
    for (int i = 0; i < 16; ++i) {
        const int maxDelay = (int) (oq::ms::nave[i] * 2.2f * 0.001f * 44100.0f) + 600;
        EXPECT_EQ((int) big->line[i].buffer.size(), oq::nextPow2(maxDelay + 4));
    }
}

TEST(Fdn, LfoRatesAndPhases)
{
    auto small = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
    // Rates are 0.07 + 0.093 * ((7i) % N) / N. For i = 2, 14 % 8 = 6 gives 0.13975; for i = 7, 49
    // % 8 = 1 gives 0.081625.
    EXPECT_FLOAT_EQ(small->lfoRate[0], 0.07f);
    EXPECT_FLOAT_EQ(small->lfoRate[1], 0.151375f);
    EXPECT_FLOAT_EQ(small->lfoRate[2], 0.13975f);
    EXPECT_FLOAT_EQ(small->lfoRate[7], 0.081625f);
    EXPECT_EQ(small->lfoPhase[3], 3.0 / 8.0);

    auto big = makeFdn<16>(48000.0, oq::ms::nave, 2.2f);
    // For 16 lines, i = 9 gives 63 % 16 = 15, the largest residue, so its rate of 0.1571875 is the
    // highest, as the loop below checks.
    EXPECT_FLOAT_EQ(big->lfoRate[1], 0.1106875f);
    EXPECT_FLOAT_EQ(big->lfoRate[9], 0.1571875f);
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(big->lfoRate[i], big->lfoRate[9]);
    EXPECT_EQ(big->lfoPhase[5], 5.0 / 16.0);
}

TEST(Fdn, DerivedGains)
{
    auto fdn = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
    const float sr = 48000.0f;

    fdn->set(2.0f, 1.6f, 5000.0f, 1.5f, 0.5f, 1.0f, 0.5f, false);
    // hall[2] is 41.1 ms, which at size 1.6 is 3156.48 samples; the low band's decay is lowMult *
    // decay = 1.5 * 2 = 3 s.
    const float target = 41.1f * 1.6f * 0.001f * sr;
    EXPECT_EQ(fdn->targetDelay[2], target);
    EXPECT_EQ(fdn->gain[2], std::pow(10.0f, -3.0f * target / sr / 2.0f));
    EXPECT_EQ(fdn->lowGain[2], std::pow(10.0f, -3.0f * target / sr / 3.0f));
    EXPECT_EQ(fdn->damping.coeff[2], oq::OnePole::coeffFor(5000.0f, sr));
    EXPECT_EQ(fdn->split.coeff[2], oq::OnePole::coeffFor(260.0f, sr));
    EXPECT_EQ(fdn->modDepth[2], std::min(0.08f * target, 0.012f * sr) * 0.5f);
    // The diffusion of 0.5 maps to 0.5 * 0.4 + 0.35 = 0.55.
    EXPECT_FLOAT_EQ(fdn->allpassGain, 0.55f);

    // Decay times below 50 ms act as 50 ms, for both bands.
    fdn->set(0.01f, 1.6f, 5000.0f, 0.5f, 0.5f, 1.0f, 0.5f, false);
    // Both calls floor to 0.05 s in both bands. The first has decay 0.01 and a low-band decay of
    // 0.5 * 0.01 = 0.005; the second gives 0.05 and 1.0 * 0.05.
    const float g = fdn->gain[2], gl = fdn->lowGain[2];
    fdn->set(0.05f, 1.6f, 5000.0f, 1.0f, 0.5f, 1.0f, 0.5f, false);
    EXPECT_EQ(fdn->gain[2], g);
    EXPECT_EQ(fdn->lowGain[2], gl);

    // The low band never passes 0.9995 unless frozen.
    fdn->set(30.0f, 2.6f, 5000.0f, 100.0f, 0.5f, 1.0f, 0.5f, false);
    // lowMult 100 makes the low decay 3000 s, a gain just under 1 that the 0.9995 cap replaces.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fdn->lowGain[i], 0.9995f);
    // Frozen, with an out-of-range depth of 2 and diffusion of 7: the gains go to unity and
    // damping opens to 0.49 of the rate.
    fdn->set(30.0f, 2.6f, 5000.0f, 1.0f, 2.0f, 1.0f, 7.0f, true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fdn->gain[i], 1.0f);
        EXPECT_EQ(fdn->lowGain[i], 1.0f);
        EXPECT_EQ(fdn->damping.coeff[i], oq::OnePole::coeffFor(0.49f * sr, sr));
        EXPECT_EQ(fdn->modDepth[i], std::min(0.08f * fdn->targetDelay[i], 0.012f * sr)); // depth clamps to 1
    }
    EXPECT_EQ(fdn->allpassGain, 0.75f); // diffusion clamps to 1

    // Damping limits, the shortest line and a negative depth.
    fdn->set(2.0f, 0.0f, 3.0f, 1.0f, -1.0f, 1.0f, -2.0f, false);
    // Size 0 falls to the 24-sample floor, 3 Hz damping rises to 10 Hz, and depth -1 clamps to 0.
    // Diffusion -2 clamps to 0, which maps to 0.35.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fdn->targetDelay[i], 24.0f);
        EXPECT_EQ(fdn->damping.coeff[i], oq::OnePole::coeffFor(10.0f, sr));
        EXPECT_EQ(fdn->modDepth[i], 0.0f);
    }
    EXPECT_EQ(fdn->allpassGain, 0.35f);
    // A corner far above Nyquist is held at 0.49 of the rate.
    fdn->set(2.0f, 1.0f, 1e9f, 1.0f, 0.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(fdn->damping.coeff[0], oq::OnePole::coeffFor(0.49f * sr, sr));
}

// The impulse passes the input allpasses at once (times (-g)^4) and is read
// back from line 0 at d = currentDelay + 2; the cubic read first sees it
// through its newer neighbour, one sample before floor(d).
TEST(Fdn, FirstArrivalOfAnImpulse)
{
    for (double rate : { 48000.0, 44100.0 }) {
        auto fdn = makeFdn<8>(rate, oq::ms::hall, 2.6f);
        fdn->set(2.0f, 1.0f, 8000.0f, 1.0f, 0.0f, 1.0f, 0.6f, false);
        const float d = fdn->currentDelay[0] + 2.0f;
        const int firstL = (int) d - 1;
        int seenL = -1, seenR = -1;
        for (int n = 0; n < 6000; ++n) {
            float l, r;
            fdn->process(n == 0 ? 1.0f : 0.0f, 0.0f, l, r);
            if (seenL < 0 && l != 0.0f)
                seenL = n;
            if (seenR < 0 && r != 0.0f)
                seenR = n;
        }
        EXPECT_EQ(seenL, firstL) << rate;
        // The right outputs carry only the feedback: a second pass at the least.
        EXPECT_GE(seenR, 2 * firstL) << rate;
    }
}

// Independent uniform noise goes into both inputs; the fixed seed makes the content repeatable.
template <int N>
void fillWithNoise(oq::Fdn<N>& fdn, int samples, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int i = 0; i < samples; ++i)
        fdn.process(dist(rng), dist(rng), l, r);
}

// Sums squared outputs over the given number of samples, feeding +input on the left and -input on
// the right. With the default of 0 it measures only what the network still holds.
template <int N>
double energy(oq::Fdn<N>& fdn, int samples, float input = 0.0f)
{
    double e = 0.0;
    float l, r;
    for (int i = 0; i < samples; ++i) {
        fdn.process(input, -input, l, r);
        e += (double) l * l + (double) r * r;
    }
    return e;
}

TEST(Fdn, ResetGivesExactSilenceAndKeepsPhases)
{
    auto fdn = makeFdn<16>(48000.0, oq::ms::nave, 2.2f);
    fdn->set(5.0f, 1.5f, 6000.0f, 1.2f, 0.8f, 2.0f, 0.7f, false);
    fillWithNoise(*fdn, 20000);
    // The LFO phase and write position are taken before reset, so the test can show that reset
    // leaves them alone.
    const double phase = fdn->lfoPhase[3];
    const int write = fdn->line[3].writeIndex;
    fdn->reset();
    EXPECT_EQ(fdn->lfoPhase[3], phase);
    EXPECT_EQ(fdn->line[3].writeIndex, write);
    float l, r;
    for (int i = 0; i < 20000; ++i) {
        fdn->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

template <int N>
void checkFreezeHolds(const float* table, float maxScale)
{
    auto a = makeFdn<N>(48000.0, table, maxScale);
    a->set(1.0f, 1.0f, 6000.0f, 1.0f, 0.3f, 1.0f, 0.6f, false);
    fillWithNoise(*a, 24000);
    a->set(1.0f, 1.0f, 6000.0f, 1.0f, 0.3f, 1.0f, 0.6f, true);
    // b copies a just after the freeze. From here a hears noise and b silence, so any input
    // leaking through would set them apart.
    auto b = std::make_unique<oq::Fdn<N>>(*a);

    // Frozen input is ignored: new input changes nothing.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 4800; ++i) {
        float al, ar, bl, br;
        a->process(dist(rng), dist(rng), al, ar);
        b->process(0.0f, 0.0f, bl, br);
        ASSERT_EQ(al, bl);
        ASSERT_EQ(ar, br);
    }
    // The content is held: with a 1 s decay unfrozen it would fall 60 dB per second.
    const double early = energy(*a, 24000);
    for (int i = 0; i < 3; ++i)
        energy(*a, 48000);
    const double late = energy(*a, 24000);
    EXPECT_GT(early, 0.0);
    EXPECT_GT(late, early * 0.5);
    EXPECT_LT(late, early * 2.0);

    // Unfrozen, the same content dies away.
    a->set(1.0f, 1.0f, 6000.0f, 1.0f, 0.3f, 1.0f, 0.6f, false);
    energy(*a, 96000);
    EXPECT_LT(energy(*a, 24000), early * 1e-5);
}

TEST(Fdn, FreezeHoldsContentEight) { checkFreezeHolds<8>(oq::ms::hall, 2.6f); }
TEST(Fdn, FreezeHoldsContentSixteen) { checkFreezeHolds<16>(oq::ms::nave, 2.2f); }

TEST(Fdn, SizeChangeGlides)
{
    auto fdn = makeFdn<8>(48000.0, oq::ms::room, 1.8f);
    const float before = fdn->currentDelay[0];
    fdn->set(2.0f, 1.8f, 8000.0f, 1.0f, 0.3f, 1.0f, 0.6f, false);
    const float target = fdn->targetDelay[0];
    float l, r;
    fdn->process(0.0f, 0.0f, l, r);
    // One sample closes 0.0008 of the 433.92-sample gap, leaving currentDelay near 542.75.
    EXPECT_EQ(fdn->currentDelay[0], before + (target - before) * 0.0008f);
}

TEST(Fdn, OversizedScaleStaysInsideBuffersAndFinite)
{
    auto fdn = makeFdn<8>(22050.0, oq::ms::hall, 2.6f);
    fdn->set(30.0f, 50.0f, 20000.0f, 2.46f, 1.0f, 4.0f, 1.0f, false);
    for (int i = 0; i < 8; ++i)
        fdn->currentDelay[i] = fdn->targetDelay[i]; // far beyond every buffer
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // The bound of 100 checks that the output stays finite and does not run away; it checks no
    // particular level.
    for (int i = 0; i < 20000; ++i) {
        float l, r;
        fdn->process(dist(rng), dist(rng), l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        ASSERT_LT(std::fabs(l), 100.0f);
    }
}

} // namespace

namespace {

// The AVX2 and the SSE2 paths must agree to the bit.
template <int N>
void expectBothPathsAgree(const float* table, float maxScale)
{
    // Both networks start from the same prepare; only the wide flag differs.
    auto narrow = makeFdn<N>(48000.0, table, maxScale);
    auto wide = makeFdn<N>(48000.0, table, maxScale);
    // narrow is forced off the wide path. wide must default to it, which the caller asserts only
    // after checking useWideSimd.
    narrow->wide = false;
    ASSERT_TRUE(wide->wide);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 40000; ++n) {
        // Every 5000 samples the settings move one step of t, from 0 to 0.875. Only samples 20000
        // to 24999 are frozen; the set at 25000 thaws them.
        if (n % 5000 == 0) {
            const float t = (float) n / 40000.0f;
            const bool freeze = n == 20000;
            narrow->set(0.5f + 20.0f * t, 0.3f + 2.0f * t, 2000.0f + 9000.0f * t, 0.7f, 1.0f, 4.0f * t, t, freeze);
            wide->set(0.5f + 20.0f * t, 0.3f + 2.0f * t, 2000.0f + 9000.0f * t, 0.7f, 1.0f, 4.0f * t, t, freeze);
        }
        // Noise for 8000 samples and silence after it, so the tails are compared too.
        const float x = n < 8000 ? dist(rng) : 0.0f;
        float l1, r1, l2, r2;
        narrow->process(x, -0.5f * x, l1, r1);
        wide->process(x, -0.5f * x, l2, r2);
        ASSERT_EQ(l1, l2) << n;
        ASSERT_EQ(r1, r2) << n;
    }
}

} // namespace

TEST(Fdn, WideAndNarrowPathsGiveTheSameOutput)
{
    if (!oq::useWideSimd())
        GTEST_SKIP() << "no AVX2 here";
    expectBothPathsAgree<8>(oq::ms::hall, 2.6f);
    expectBothPathsAgree<16>(oq::ms::nave, 2.2f);
}

// Blocks, and blocks whose input hangs on the network's own output, give
// what sample-by-sample calls give, on either path, before and after the
// lines fill and across a freeze.
TEST(Fdn, BlocksMatchSamplesOnEitherPath)
{
    // The narrow path always runs; the wide one runs only where the CPU has AVX2.
    for (bool wide : { false, true }) {
        if (wide && !oq::useWideSimd())
            continue;
        // Four networks on the same path: blocks is checked against samples, and fed against
        // fedSamples.
        auto blocks = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
        auto fed = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
        auto samples = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
        auto fedSamples = makeFdn<8>(48000.0, oq::ms::hall, 2.6f);
        for (auto* f : { blocks.get(), fed.get(), samples.get(), fedSamples.get() })
            f->wide = wide;
        std::mt19937 rng(8);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        // Lengths just under, at and over 32 and 64, plus odd ones, make block ends fall at many
        // offsets.
        const int lengths[] = { 1, 5, 31, 32, 33, 64, 200, 256, 512 };
        float inL[512], inR[512], outL[512], outR[512], fedL[512], fedR[512];
        float backL = 0.0f, backR = 0.0f, sampleBackL = 0.0f, sampleBackR = 0.0f;
        int n = 0;
        for (int round = 0; n < 60000; ++round) {
            // Since freeze is decided per round, it holds from the first round that starts after
            // 40000 until the first that starts at 45000 or later.
            const bool freeze = n > 40000 && n < 45000;
            // The size steps with round % 7, so the glide is usually still moving across block
            // boundaries.
            for (auto* f : { blocks.get(), fed.get(), samples.get(), fedSamples.get() })
                f->set(2.5f, 0.4f + 0.1f * (float) (round % 7), 7000.0f, 1.3f, 0.8f, 1.5f, 0.7f, freeze);
            const int len = lengths[round % 9];
            for (int i = 0; i < len; ++i) {
                // Noise until sample 30000, then silence; the right input is the left scaled by
                // -0.7.
                inL[i] = n + i < 30000 ? dist(rng) : 0.0f;
                inR[i] = -0.7f * inL[i];
            }
            blocks->processBlock(inL, inR, outL, outR, len);
            fed->processEach(
                len,
                [&](int i, float& xL, float& xR) {
                    xL = inL[i] + 0.4f * backL;
                    xR = inR[i] - 0.4f * backR;
                },
                [&](int i, float yL, float yR) {
                    fedL[i] = backL = yL;
                    fedR[i] = backR = yR;
                });
            for (int i = 0; i < len; ++i, ++n) {
                float l, r;
                samples->process(inL[i], inR[i], l, r);
                ASSERT_EQ(outL[i], l) << wide << " n " << n;
                ASSERT_EQ(outR[i], r) << wide << " n " << n;
                // fedSamples writes its output straight into sampleBackL and sampleBackR, which
                // the next call reads: the same one-sample feedback processEach gets.
                fedSamples->process(inL[i] + 0.4f * sampleBackL, inR[i] - 0.4f * sampleBackR, sampleBackL, sampleBackR);
                ASSERT_EQ(fedL[i], sampleBackL) << wide << " n " << n;
                ASSERT_EQ(fedR[i], sampleBackR) << wide << " n " << n;
            }
        }
    }
}
