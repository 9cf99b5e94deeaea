#include "engine/maths.h"
#include "engine/plate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

std::unique_ptr<oq::Plate> makePlate(double rate, const oq::AlgoParams& p = {})
{
    auto plate = std::make_unique<oq::Plate>();
    plate->prepare(rate);
    plate->set(p);
    return plate;
}

oq::AlgoParams withSize(float size)
{
    oq::AlgoParams p;
    p.size = size;
    return p;
}

void feedNoise(oq::Plate& plate, int samples, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    float l, r;
    for (int i = 0; i < samples; ++i)
        plate.process(dist(rng), dist(rng), l, r);
}

TEST(Plate, ConstructionDefaults)
{
    const oq::Plate plate;
    EXPECT_EQ(plate.sampleRate, 48000.0f);
    EXPECT_EQ(plate.scale, 1.6f);
    EXPECT_EQ(plate.targetScale, 1.6f);
    EXPECT_EQ(plate.decayGain, 0.5f);
    EXPECT_EQ(plate.density, 1.0f);
    EXPECT_EQ(plate.bandwidth, 0.99f);
    EXPECT_EQ(plate.excursion, 16.0f);
    EXPECT_EQ(plate.modRate, 1.0f);
    EXPECT_EQ(plate.lfoPhase1, 0.0);
    EXPECT_EQ(plate.lfoPhase2, 0.0);
    EXPECT_FALSE(plate.frozen);
    EXPECT_TRUE(plate.tankDelays[0].buffer.empty());
}

TEST(Plate, BufferSizesAt48k)
{
    auto plate = makePlate(48000.0);
    // int(reference length * 48000 / 29761 * 1.7) + margin, then the line's 4 slots.
    const int diffusers[4] = { 512, 512, 2048, 1024 };
    const int allpasses[4] = { 2048, 8192, 4096, 8192 };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ((int) plate->inputDiffusers[k].buffer.size(), diffusers[k]) << k;
        EXPECT_EQ((int) plate->tankAllpasses[k].buffer.size(), allpasses[k]) << k;
        EXPECT_EQ((int) plate->tankDelays[k].buffer.size(), 16384) << k;
    }
}

TEST(Plate, SizeSetsTheScaleAndTheLengthsGlide)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f }) {
        auto plate = makePlate(rate, withSize(0.0f));
        EXPECT_FLOAT_EQ(plate->targetScale, 0.6f * rate / 29761.0f) << rate;
        plate->set(withSize(1.0f));
        EXPECT_FLOAT_EQ(plate->targetScale, 1.6f * rate / 29761.0f) << rate;
    }

    // At 48 kHz the default 1.6 starts below size 1's 2.58 and moves 0.0008
    // of the distance per sample.
    auto plate = makePlate(48000.0, withSize(1.0f));
    const float target = plate->targetScale;
    float l, r;
    plate->process(0.0f, 0.0f, l, r);
    EXPECT_EQ(plate->scale, 1.6f + (target - 1.6f) * 0.0008f);
    for (int i = 0; i < 1249; ++i)
        plate->process(0.0f, 0.0f, l, r);
    // After 1250 samples about 1 - 1/e of the way.
    EXPECT_NEAR((plate->scale - 1.6f) / (target - 1.6f), 0.632, 0.001);
    for (int i = 0; i < 30000; ++i)
        plate->process(0.0f, 0.0f, l, r);
    EXPECT_NEAR(plate->scale, target, 1e-3f);
}

// The impulse reaches the tank at once: bandwidth, the four diffusers and
// the modulated allpass each pass part of it on the same sample (every read
// precedes its push), so it enters the left delay D1 and the right delay D3
// at sample 0. A whole-sample tap of n reference samples reads the value
// pushed n_s - 1 samples ago, n_s = int(n * L). The earliest taps are
// D3[266] on the left and D1[353] on the right; everything else lies behind
// a full tank delay. So the first sample is int(266 L) - 1 and int(353 L) - 1.
// E.g. 48 kHz, size 0.5: L = 1.1 * 48000 / 29761 = 1.7741339,
// 266 L = 471.9 -> 470, 353 L = 626.3 -> 625; 44.1 kHz, size 0:
// L = 0.8890831, 266 L = 236.5 -> 235, 353 L = 313.8 -> 312.
TEST(Plate, FirstArrivalOfAnImpulse)
{
    struct Case {
        double rate;
        float size;
        int firstL, firstR;
    };
    const Case cases[] = {
        { 48000.0, 0.5f, 470, 625 },  { 48000.0, 0.0f, 256, 340 },  { 48000.0, 1.0f, 685, 909 },
        { 44100.0, 0.0f, 235, 312 },  { 44100.0, 1.0f, 629, 835 },  { 96000.0, 0.5f, 942, 1251 },
        { 22050.0, 0.5f, 215, 286 },
    };
    for (const Case& c : cases) {
        auto plate = makePlate(c.rate, withSize(c.size));
        plate->scale = plate->targetScale; // the glide at rest
        int seenL = -1, seenR = -1;
        for (int n = 0; n < 2000 && (seenL < 0 || seenR < 0); ++n) {
            float l, r;
            plate->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
            if (seenL < 0 && l != 0.0f)
                seenL = n;
            if (seenR < 0 && r != 0.0f)
                seenR = n;
        }
        EXPECT_EQ(seenL, c.firstL) << c.rate << " Hz, size " << c.size;
        EXPECT_EQ(seenR, c.firstR) << c.rate << " Hz, size " << c.size;
    }
}

// The first arrival is the impulse after the bandwidth filter, the four
// diffusers (-g each, nothing stored yet) and the modulated allpass (0.7),
// times the tap's 0.6; it shows density and bandwidth at work.
TEST(Plate, CharacterSetsDensityAndBandwidth)
{
    struct Case {
        float charA, charB, density, bandwidth;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.45f, 0.25f },
        { 1.0f, 1.0f, 1.0f, 0.9995f },
        { 0.5f, 0.5f, 0.725f, 0.62475f },
        { 0.2f, 0.9f, 0.56f, 0.92455f },
    };
    for (const Case& c : cases) {
        oq::AlgoParams p;
        p.charA = c.charA;
        p.charB = c.charB;
        auto plate = makePlate(48000.0, p);
        EXPECT_FLOAT_EQ(plate->density, c.density) << c.charA;
        EXPECT_FLOAT_EQ(plate->bandwidth, c.bandwidth) << c.charB;

        plate->scale = plate->targetScale;
        const int first = (int) (266.0f * plate->targetScale) - 1;
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n <= first; ++n)
            plate->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        const double g = 0.75 * c.density * 0.75 * c.density * 0.625 * c.density * 0.625 * c.density;
        EXPECT_NEAR(l, 0.6 * 0.7 * c.bandwidth * g, 1e-6) << c.charA << ", " << c.charB;
    }
}

TEST(Plate, ModulationAndDampingMappings)
{
    oq::AlgoParams p;
    p.size = 0.5f;
    p.modDepth = 0.0f;
    p.modRate = 2.5f;
    auto plate = makePlate(48000.0, p);
    // modDepth 0 still swings 0.3 * 16 reference samples; 0.35 gives 16.
    EXPECT_FLOAT_EQ(plate->excursion, 4.8f * plate->targetScale);
    EXPECT_EQ(plate->modRate, 2.5f);
    p.modDepth = 0.35f;
    plate->set(p);
    EXPECT_FLOAT_EQ(plate->excursion, 16.0f * plate->targetScale);

    p.dampHz = 3.0f;
    plate->set(p);
    EXPECT_EQ(plate->dampingL.coeff, oq::OnePole::coeffFor(10.0f, 48000.0f));
    EXPECT_EQ(plate->dampingR.coeff, plate->dampingL.coeff);
    p.dampHz = 1e9f;
    plate->set(p);
    EXPECT_EQ(plate->dampingL.coeff, oq::OnePole::coeffFor(0.49f * 48000.0f, 48000.0f));
    p.dampHz = 5000.0f;
    plate->set(p);
    EXPECT_EQ(plate->dampingR.coeff, oq::OnePole::coeffFor(5000.0f, 48000.0f));
}

TEST(Plate, DecayGainAndItsCap)
{
    const double rate = 48000.0;
    auto plate = makePlate(rate);
    for (float seconds : { 0.2f, 2.0f, 30.0f }) {
        oq::AlgoParams p;
        p.decaySeconds = seconds;
        plate->set(p);
        // Four gain stages per pass of 21589 reference samples: 60 dB in the decay time.
        const double passes = seconds * rate / (21589.0 * plate->targetScale);
        EXPECT_NEAR(std::log10(std::pow((double) plate->decayGain, 4.0 * passes)), -3.0, 1e-3) << seconds;
        EXPECT_LT(plate->decayGain, 0.9995f);
    }

    // 60 dB in about 1500 s would need more than 0.9995: held there.
    oq::AlgoParams p;
    p.decaySeconds = 1e4f;
    plate->set(p);
    EXPECT_EQ(plate->decayGain, 0.9995f);
    p.decaySeconds = -1.0f;
    plate->set(p);
    EXPECT_EQ(plate->decayGain, 0.9995f);

    // Frozen: unity, and the damping opens to 0.49 times the rate.
    p.decaySeconds = 2.0f;
    p.dampHz = 2000.0f;
    p.freeze = true;
    plate->set(p);
    EXPECT_TRUE(plate->frozen);
    EXPECT_EQ(plate->decayGain, 1.0f);
    EXPECT_EQ(plate->dampingL.coeff, oq::OnePole::coeffFor(0.49f * 48000.0f, 48000.0f));

    // Releasing freeze restores the decay.
    p.freeze = false;
    plate->set(p);
    EXPECT_LT(plate->decayGain, 1.0f);
    EXPECT_EQ(plate->dampingL.coeff, oq::OnePole::coeffFor(2000.0f, 48000.0f));
}

TEST(Plate, FreezeIgnoresTheInputAndHolds)
{
    oq::AlgoParams p;
    p.decaySeconds = 1.0f;
    auto a = makePlate(48000.0, p);
    feedNoise(*a, 24000);
    p.freeze = true;
    a->set(p);
    auto b = std::make_unique<oq::Plate>(*a);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    double first = 0.0, last = 0.0;
    for (int n = 0; n < 48000 * 3; ++n) {
        float la, ra, lb, rb;
        a->process(dist(rng), dist(rng), la, ra);
        b->process(0.0f, 0.0f, lb, rb);
        ASSERT_EQ(la, lb) << n;
        ASSERT_EQ(ra, rb) << n;
        const double e = (double) la * la + (double) ra * ra;
        if (n < 48000)
            first += e;
        else if (n >= 96000)
            last += e;
    }
    // A 1 s decay would have fallen 120 dB; frozen, the tank keeps most of it.
    EXPECT_GT(first, 0.0);
    EXPECT_GT(last, 0.5 * first);
}

TEST(Plate, ResetGivesExactSilenceAndKeepsTheGlideAndPhases)
{
    auto plate = makePlate(48000.0, withSize(0.8f));
    feedNoise(*plate, 20000);
    const float scale = plate->scale;
    const double phase1 = plate->lfoPhase1;
    const double phase2 = plate->lfoPhase2;
    const int write = plate->tankDelays[2].writeIndex;

    plate->reset();
    EXPECT_EQ(plate->scale, scale);
    EXPECT_EQ(plate->lfoPhase1, phase1);
    EXPECT_EQ(plate->lfoPhase2, phase2);
    EXPECT_EQ(plate->tankDelays[2].writeIndex, write);
    for (int n = 0; n < 40000; ++n) {
        float l, r;
        plate->process(0.0f, 0.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

// Every whole-sample tap at size 1 lies within its buffer, and the modulated
// allpass reads at full depth stay below the read clamp, at any usual rate.
TEST(Plate, LongestReadsFitTheirBuffers)
{
    struct Tap {
        int line; // 0..3 tank delays, 4..7 tank allpasses
        float length;
    };
    // The longest tap on each line that is read whole.
    const Tap taps[] = { { 0, 4453.0f }, { 1, 3720.0f }, { 2, 4217.0f }, { 3, 3163.0f },
                         { 5, 1228.0f }, { 7, 1913.0f } };
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 }) {
        oq::AlgoParams p;
        p.size = 1.0f;
        p.modDepth = 1.0f;
        auto plate = makePlate(rate, p);
        const float L = plate->targetScale;
        for (const Tap& t : taps) {
            const oq::DelayLine& line = t.line < 4 ? plate->tankDelays[t.line] : plate->tankAllpasses[t.line - 4];
            EXPECT_LE(oq::Plate::wholeSamples(t.length, L), (int) line.buffer.size()) << rate << " " << t.length;
        }
        EXPECT_LE(672.0f * L + 2.0f * plate->excursion + 2.0f, (float) (plate->tankAllpasses[0].mask - 3)) << rate;
        EXPECT_LE(908.0f * L + 2.0f * plate->excursion + 2.0f, (float) (plate->tankAllpasses[2].mask - 3)) << rate;
        EXPECT_LE(379.0f * L, (float) (plate->inputDiffusers[2].mask - 3)) << rate;
    }
}

TEST(Plate, MadeByIndex)
{
    EXPECT_NE(dynamic_cast<oq::Plate*>(oq::makeAlgorithm(0).get()), nullptr);
}

TEST(Plate, WholeSampleLengths)
{
    EXPECT_EQ(oq::Plate::wholeSamples(266.0f, 1.7741339f), 471);
    EXPECT_EQ(oq::Plate::wholeSamples(121.0f, 0.001f), 1);
    EXPECT_EQ(oq::Plate::wholeSamples(121.0f, 0.0f), 1);
    EXPECT_EQ(oq::Plate::wholeSamples(121.0f, -3.0f), 1);
    EXPECT_EQ(oq::Plate::wholeSamples(121.0f, std::nanf("")), 1);
}

// A scale carried over from a higher rate would make the whole-sample taps
// reach past the new, smaller buffers and wrap (at 96 -> 44.1 kHz, size 1:
// 22981 samples on a 16384-slot line), so prepare holds it to the largest
// scale the new buffers take.
TEST(Plate, PrepareAtALowerRateLimitsTheScale)
{
    auto plate = makePlate(96000.0, withSize(1.0f));
    feedNoise(*plate, 40000);
    ASSERT_GT(plate->scale, 5.0f);

    plate->prepare(44100.0);
    const float largest = 1.6f * 44100.0f / 29761.0f;
    EXPECT_EQ(plate->scale, largest);
    EXPECT_EQ(plate->targetScale, largest);
    EXPECT_LE(oq::Plate::wholeSamples(4453.0f, plate->scale), (int) plate->tankDelays[0].buffer.size());

    // From there it behaves as a plate prepared at 44.1 kHz with that scale.
    auto fresh = makePlate(44100.0, withSize(1.0f));
    fresh->scale = largest;
    fresh->lfoPhase1 = plate->lfoPhase1;
    fresh->lfoPhase2 = plate->lfoPhase2;
    oq::AlgoParams p = withSize(0.3f);
    plate->set(p);
    fresh->set(p);
    for (int n = 0; n < 20000; ++n) {
        float la, ra, lb, rb;
        const float x = n == 0 ? 1.0f : 0.0f;
        plate->process(x, x, la, ra);
        fresh->process(x, x, lb, rb);
        ASSERT_EQ(la, lb) << n;
        ASSERT_EQ(ra, rb) << n;
    }

    // A higher rate leaves the glide alone: it starts from where it was.
    auto low = makePlate(22050.0, withSize(0.5f));
    low->scale = low->targetScale;
    const float before = low->scale;
    low->prepare(96000.0);
    EXPECT_EQ(low->scale, before);
}

// Blocks give what sample-by-sample calls give, with the stretches run four
// or eight samples at a time: through size glides, modulation changes, a
// freeze and a reset, for any block length.
TEST(Plate, BlocksMatchSamplesOnEitherPath)
{
    for (bool wide : { false, true }) {
        if (wide && !oq::useWideSimd())
            continue;
        auto blocks = makePlate(48000.0);
        auto samples = makePlate(48000.0);
        blocks->wide = wide;
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        const int lengths[] = { 512, 1, 3, 8, 9, 64, 100, 256, 511 };
        float inL[512], inR[512], outL[512], outR[512];
        int n = 0;
        for (int round = 0; n < 300000; ++round) {
            oq::AlgoParams p;
            p.size = n < 100000 ? 0.5f : (n < 200000 ? 0.8f : 0.3f);
            p.modDepth = round % 50 < 25 ? 0.3f : 0.9f;
            p.modRate = round % 70 < 35 ? 1.0f : 3.0f;
            p.charA = 0.7f;
            p.freeze = n > 230000 && n < 240000;
            blocks->set(p);
            samples->set(p);
            if (n > 260000 && n < 260400) {
                blocks->reset();
                samples->reset();
            }
            const int len = lengths[round % 9];
            for (int i = 0; i < len; ++i) {
                inL[i] = n + i < 250000 ? dist(rng) : 0.0f;
                inR[i] = dist(rng) * 0.5f;
            }
            blocks->processBlock(inL, inR, outL, outR, len);
            for (int i = 0; i < len; ++i, ++n) {
                float l, r;
                samples->process(inL[i], inR[i], l, r);
                ASSERT_EQ(outL[i], l) << wide << " n " << n;
                ASSERT_EQ(outR[i], r) << wide << " n " << n;
            }
        }
    }
}

} // namespace
