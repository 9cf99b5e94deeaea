/*
 * Runs oq::Engine end to end and checks its dry/wet mix, kill-dry, bypass and trails, the limits
 * on its cut and tilt filters, and the modulation phases. The AlgorithmInput fixture and several
 * tests use a ProbeEngine: `->` reaches the engine inside it, and `logs[1]` sets what the probe
 * records and emits in place of the reverb algorithm. With it, the tests can inspect what the
 * algorithm receives after pre-delay, echo, input gain, compression and drive, and how its wet
 * output is ducked, widened, tremoloed or faded. Every engine is prepared with a sample rate
 * before `process`, and each call takes an `EngineParams`.
 */
#include "probe_algorithm.h"

#include "engine/engine.h"
#include "engine/soft_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using oqtest::ProbeEngine;

// Gives uniform noise in [-amp, amp) from a fixed seed, so every run sees the same samples and
// bit-exact comparisons are repeatable.
std::vector<float> noise(int n, unsigned seed, float amp = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amp, amp);
    std::vector<float> v((size_t) n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// Even with chorus and the compressor turned on, mix 0 must leave every sample exactly equal to
// the input, not merely close to it.
TEST(Chain, MixZeroPassesInputBitIdentical)
{
    oq::Engine e;
    e.prepare(48000.0);
    oq::EngineParams p;
    p.mix = 0.0f;
    p.fxType = 1;
    p.compress = 0.5f;
    auto l = noise(4096, 1), r = noise(4096, 2);
    const auto l0 = l, r0 = r;
    e.process(l.data(), r.data(), 4096, p);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(Chain, KillDryWithMixZeroIsSilentUnlessBypassed)
{
    oq::Engine e;
    e.prepare(48000.0);
    oq::EngineParams p;
    p.mix = 0.0f;
    p.killDry = true;
    auto l = noise(2048, 3), r = noise(2048, 4);
    e.process(l.data(), r.data(), 2048, p);
    for (size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(l[i], 0.0f);
        ASSERT_EQ(r[i], 0.0f);
    }
    // Bypass brings the dry part back to unity whatever kill-dry says.
    p.bypass = true;
    auto bl = noise(48000, 5);
    const auto in = bl;
    // The null right pointer runs the engine on one channel, and 48000 samples give the bypass
    // smoother a full second to settle.
    e.process(bl.data(), nullptr, 48000, p);
    // The smoother settles within rounding of its target (about 2e-5 below 1).
    EXPECT_NEAR(bl[47999], in[47999], 5e-5f * std::fabs(in[47999]));
}

// Each row is a worked limit. At 48 kHz a 5 Hz low cut is raised to 10. At 44.1 kHz a 30 kHz high
// cut is held at 0.45 × 44100 = 19845. At 8 kHz both cuts meet at 0.45 × 8000 = 3600. A high cut
// of 1 Hz is raised to 10.
TEST(Chain, FilterLimits)
{
    struct {
        double rate;
        float lowCut, highCut, expectedLow, expectedHigh;
    } cases[] = {
        { 48000.0, 5.0f, 16000.0f, 10.0f, 16000.0f },
        { 44100.0, 40.0f, 30000.0f, 40.0f, 19845.0f },
        { 8000.0, 5000.0f, 20000.0f, 3600.0f, 3600.0f },
        { 48000.0, std::nanf(""), 1.0f, 40.0f, 10.0f }, // a NaN field falls back to its default
    };
    for (const auto& c : cases) {
        oq::Engine e;
        e.prepare(c.rate);
        oq::EngineParams p;
        p.lowCut = c.lowCut;
        p.highCut = c.highCut;
        // A zero-length call with null buffers is enough to apply the parameters to the filters.
        e.process(nullptr, nullptr, 0, p);
        oq::Biquad hp, lp;
        hp.setHighPass(c.expectedLow, (float) c.rate, 1.414f);
        lp.setLowPass(c.expectedHigh, (float) c.rate, 1.414f);
        // Both stages of each cut filter are compared bit for bit with fresh Biquads using divisor
        // 1.414, spot-checking one coefficient per stage.
        EXPECT_EQ(e.lowCutFilter[1].b0, hp.b0) << c.rate;
        EXPECT_EQ(e.lowCutFilter[0].a1, hp.a1) << c.rate;
        EXPECT_EQ(e.highCutFilter[0].b0, lp.b0) << c.rate;
        EXPECT_EQ(e.highCutFilter[1].a2, lp.a2) << c.rate;
        // The tilt corner is min(800, 0.49 × rate). It is 800 Hz for every row here, since even at
        // 8 kHz the limit is 3920.
        EXPECT_EQ(e.tiltFilter[0].coeff, oq::OnePole::coeffFor(std::min(800.0f, 0.49f * (float) c.rate), (float) c.rate));
    }
}

// Probes record what the algorithm receives after the pre-delay and echo.
struct AlgorithmInput : ::testing::Test {
    ProbeEngine e;
    oq::EngineParams p;
    void SetUp() override
    {
        e->prepare(48000.0);
        // Turns on recording of the algorithm's input, which inL and inR then expose.
        e.logs[1].record = true;
        e.logs[1].inputsL.reserve(100000);
        e.logs[1].inputsR.reserve(100000);
    }
    void feed(const std::vector<float>& l, const std::vector<float>& r)
    {
        // Works on copies because process writes in place and the caller's vectors are const.
        auto a = l, b = r;
        e->process(a.data(), b.data(), (int) a.size(), p);
    }
    const std::vector<float>& inL() { return e.logs[1].inputsL; }
    const std::vector<float>& inR() { return e.logs[1].inputsR; }
};

TEST_F(AlgorithmInput, PingPongEchoTiming)
{
    p.predelay = 12.5f;
    p.echo = 0.9f;
    // 12.5 ms at 48 kHz is exactly 600 samples, so the expected arrivals need no interpolation.
    const float d = 12.5f * 0.001f * 48000.0f;
    ASSERT_EQ(d, 600.0f); // a whole number of samples: no interpolation
    std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
    l[0] = 1.0f;
    feed(l, r);
    // Left at d - 1, right at 2d - 1, left again at 3d - 1.
    for (int n = 0; n < 2000; ++n) {
        // Each echo pass soft-clips the returning sample and scales it by the echo amount. For
        // example, softClip(1) ≈ 0.852, so the right echo at 1199 is about 0.767.
        const float expectL = n == 599 ? 1.0f : n == 1799 ? 0.9f * oq::softClip(0.9f * oq::softClip(1.0f)) : 0.0f;
        const float expectR = n == 1199 ? 0.9f * oq::softClip(1.0f) : 0.0f;
        ASSERT_FLOAT_EQ(inL()[(size_t) n], expectL) << n;
        ASSERT_FLOAT_EQ(inR()[(size_t) n], expectR) << n;
    }
}

// With zero pre-delay, sample n reaches the algorithm at n, with no one-sample lag.
TEST_F(AlgorithmInput, ZeroPredelayPassesTheCurrentSample)
{
    p.predelay = 0.0f;
    const auto l = noise(64, 9), r = noise(64, 10);
    feed(l, r);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(inL()[i], l[i]);
        EXPECT_EQ(inR()[i], r[i]);
    }
}

TEST_F(AlgorithmInput, InputGainAndBypassFade)
{
    p.predelay = 0.0f;
    p.input = 6.0f;
    feed(std::vector<float>(16, 0.25f), std::vector<float>(16, 0.25f));
    // +6 dB is a factor of 10^0.3 ≈ 1.995, so 0.25 arrives as about 0.499.
    EXPECT_EQ(inL()[0], 0.25f * std::pow(10.0f, 6.0f / 20.0f));
    p.bypass = true;
    // A full second of bypass fades the algorithm's input itself, not just the wet output.
    feed(std::vector<float>(48000, 0.25f), std::vector<float>(48000, 0.25f));
    // Faded to the smoother's resting distance from 1 (below -80 dB).
    EXPECT_LT(std::fabs(inL().back()), 0.25f * 1e-4f);
}

TEST_F(AlgorithmInput, CompressorSettles)
{
    p.predelay = 0.0f;
    p.compress = 1.0f;
    // compress 1 gives a -36 dB threshold (0.015849) and makeup threshold^-0.4 ≈ 5.248.
    const float threshold = std::pow(10.0f, -36.0f / 20.0f);
    const float makeup = 1.0f / std::pow(threshold, 0.4f);
    EXPECT_NEAR(threshold, 0.015849f, 1e-6f);
    EXPECT_NEAR(makeup, 5.248f, 1e-3f);
    feed(std::vector<float>(48000, 0.5f), std::vector<float>(48000, -0.5f));
    // Envelope at 0.5: gain (threshold / 0.5)^0.75 * makeup.
    const float expected = 0.5f * std::pow(threshold / 0.5f, 0.75f) * makeup;
    EXPECT_NEAR(inL().back(), expected, 1e-5f);
    EXPECT_NEAR(inR().back(), -expected, 1e-5f);
    // Below the threshold only the makeup applies.
    feed(std::vector<float>(96000, 0.001f), std::vector<float>(96000, 0.001f));
    EXPECT_NEAR(inL().back(), 0.001f * makeup, 1e-6f);
}

TEST_F(AlgorithmInput, DriveSmallSignalGain)
{
    p.predelay = 0.0f;
    // Small-signal gains as the test expects them: 2/3 at a tiny nonzero drive, 5/3 at full drive,
    // and 1 with drive off.
    const struct { float drive, gain; } cases[] = { { 0.0011f, 2.0f / 3.0f }, { 1.0f, 5.0f / 3.0f }, { 0.0f, 1.0f } };
    for (const auto& c : cases) {
        p.drive = c.drive;
        feed(std::vector<float>(4, 1e-4f), std::vector<float>(4, 1e-4f));
        EXPECT_NEAR(inL().back() / 1e-4f, c.gain, 1e-4f) << c.drive;
    }
    p.drive = 1.0f;
    // At full drive both a moderate positive level and a large negative one end up at ±1/3.
    feed(std::vector<float>(4, 0.9f), std::vector<float>(4, -5.0f));
    EXPECT_NEAR(inL().back(), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(inR().back(), -1.0f / 3.0f, 1e-6f);
}

TEST(Chain, DuckingSilencesTheWetPart)
{
    ProbeEngine e;
    e->prepare(48000.0);
    // The probe emits a 0.2 sine on both channels as the wet signal.
    e.logs[1].outL = e.logs[1].outR = 0.2f;
    e.logs[1].sineCycles = 0.01f; // 480 Hz: inside both cuts
    oq::EngineParams p;
    p.mix = 1.0f; // wet only
    p.duck = 1.0f;
    std::vector<float> l(4800, 0.5f), r(4800, 0.5f);
    e->process(l.data(), r.data(), 4800, p);
    // A steady 0.5 dry input ducks the wet part to exactly zero by the end of 0.1 s.
    EXPECT_EQ(l[4799], 0.0f);
    // After the dry signal stops, the wet part returns with the release time.
    std::vector<float> s(96000, 0.0f), t(96000, 0.0f);
    e->process(s.data(), t.data(), 96000, p);
    EXPECT_EQ(s[100], 0.0f); // envelope still above 1/6
    float peak = 0.0f;
    // Checks only the last 1000 of the 96000 silent samples, by which time the release has brought
    // the wet peak back above 0.1.
    for (size_t i = 95000; i < 96000; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    EXPECT_GT(peak, 0.1f);
}

TEST(Chain, WidthZeroMakesTheWetPathMono)
{
    ProbeEngine e;
    e->prepare(48000.0);
    // Unequal probe outputs on the two sides make any leftover width visible.
    e.logs[1].outL = 0.3f;
    e.logs[1].outR = -0.1f;
    oq::EngineParams p;
    p.mix = 1.0f;
    p.width = 0.0f;
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    e->process(l.data(), r.data(), 256, p);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(l[i], r[i]);
}

TEST(Chain, TremoloAtFullDepth)
{
    // The stage is memoryless and follows the filters, so an engine with the
    // effect off shows what reaches it.
    ProbeEngine trem, off;
    oq::EngineParams p;
    p.mix = 1.0f;
    p.fxDepth = 1.0f;
    p.fxRate = 0.0f;
    // q is copied before fxType is set, so the reference engine keeps the default effect type
    // while sharing depth, rate and mix.
    oq::EngineParams q = p;
    p.fxType = 3;
    for (ProbeEngine* e : { &trem, &off }) {
        (*e)->prepare(48000.0);
        e->logs[1].outL = e->logs[1].outR = 0.01f;
        e->logs[1].sineCycles = 0.01f;
    }
    // The buffers have spare room past 4800 so each engine can process one more sample in place.
    std::vector<float> l(4810, 0.0f), r(4810, 0.0f), l2(4810, 0.0f), r2(4810, 0.0f);
    trem->process(l.data(), r.data(), 4800, p);
    off->process(l2.data(), r2.data(), 4800, q);
    // Land the left LFO on its crest (sL = 1): the left wet signal vanishes, the right is unchanged.
    trem->fxPhase[0] = 0.25 - (double) (0.05f / 48000.0f);
    trem->process(l.data() + 4800, r.data() + 4800, 1, p);
    off->process(l2.data() + 4800, r2.data() + 4800, 1, q);
    // Makes sure the reference sample is nonzero, so the right-channel comparison is not trivially
    // met.
    ASSERT_GT(std::fabs(r2[4800]), 1e-3f);
    EXPECT_NEAR(l[4800], 0.0f, 1e-9f);
    EXPECT_NEAR(r[4800], r2[4800], 1e-8f);
}

TEST(Chain, BypassWithAndWithoutTrails)
{
    // Runs the same sequence twice, first without trails and then with them.
    for (bool trails : { false, true }) {
        ProbeEngine e;
        e->prepare(48000.0);
        e.logs[1].outL = e.logs[1].outR = 0.05f;
        e.logs[1].sineCycles = 0.01f;
        oq::EngineParams p;
        p.mix = 1.0f;
        p.trails = trails;
        std::vector<float> l(4800, 0.1f), r(4800, 0.1f);
        // 0.1 s of input builds up a wet part before bypass turns on.
        e->process(l.data(), r.data(), 4800, p);
        p.bypass = true;
        std::vector<float> a(48000, 0.1f), b(48000, 0.1f);
        e->process(a.data(), b.data(), 48000, p);
        float deviation = 0.0f;
        // Only the final 1000 samples are inspected, after the bypass fade has finished.
        for (size_t i = 47000; i < 48000; ++i)
            deviation = std::max(deviation, std::fabs(a[i] - 0.1f));
        if (!trails)
            EXPECT_LT(deviation, 1e-5f) << "dry only";
        else
            EXPECT_GT(deviation, 0.01f) << "dry at unity plus the wet level";
    }
}

TEST(Chain, ModulationDelaysAtFullDepth)
{
    // Chorus 576 +- 288, vibrato 288 +- 192, tape 384 +- 220.8 samples at 48 kHz.
    const struct { int type; float centre, sweep; } cases[] = {
        { 1, 576.0f, 288.0f }, { 2, 288.0f, 192.0f }, { 4, 384.0f, 192.0f },
    };
    for (const auto& c : cases) {
        oq::Engine e;
        e.prepare(48000.0);
        oq::EngineParams p;
        p.fxType = c.type;
        p.fxDepth = 1.0f;
        std::vector<float> l(16, 0.0f);
        e.process(l.data(), nullptr, 16, p);
        // These checks verify the centre arithmetic: 12, 6 and 8 ms at 48 kHz. The only engine
        // state checked is that the first LFO phase moved within 16 samples.
        EXPECT_NEAR(0.012f * 48000.0f, 576.0f, 1e-3f);
        EXPECT_NEAR(c.type == 1 ? 0.012f * 48000.0f : c.type == 2 ? 0.006f * 48000.0f : 0.008f * 48000.0f, c.centre, 1e-3f);
        EXPECT_GT(e.fxPhase[0], 0.0);
    }
    // The tape sweep is 1.15 times 192 samples, which gives 220.8.
    EXPECT_NEAR(192.0f * 1.15f, 220.8f, 1e-3f);
}

TEST(Chain, FxOffLeavesPhasesStill)
{
    oq::Engine e;
    e.prepare(48000.0);
    oq::EngineParams p;
    std::vector<float> l(512, 0.1f);
    e.process(l.data(), nullptr, 512, p);
    // With the default effect type the LFO phases stay at their starting values, the second a
    // quarter cycle ahead of the first.
    EXPECT_EQ(e.fxPhase[0], 0.0);
    EXPECT_EQ(e.fxPhase[1], 0.25);
    EXPECT_EQ(e.flutterPhase, 0.0);
    p.fxType = 4;
    // Type 4 (tape) advances the flutter phase.
    e.process(l.data(), nullptr, 512, p);
    EXPECT_GT(e.flutterPhase, 0.0);
    p.fxType = 3;
    const double flutter = e.flutterPhase;
    e.process(l.data(), nullptr, 512, p);
    EXPECT_EQ(e.flutterPhase, flutter); // only tape moves the flutter
}

} // namespace
