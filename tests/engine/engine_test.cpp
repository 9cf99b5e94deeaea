/*
 * Drives oq::Engine through ProbeEngine. The tests read its per-algorithm logs for counts of set,
 * reset and process calls, and write to them to fix each probe's output, record its inputs or
 * schedule a NaN. Each test either prepares the engine and runs Blocks in place, then checks those
 * logs or the engine's public state, or runs two engines side by side and demands equal output.
 * The areas covered are the parameter mapping, selection and crossfading between algorithms,
 * non-finite input, output and parameters, the one-channel path, re-preparing, and whether
 * block-running algorithms match per-sample ones.
 */
#include "probe_algorithm.h"

#include "engine/engine.h"
#include "engine/soft_clip.h"
#include "engine/hall.h"
#include "engine/room.h"
#include "engine/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using oqtest::ProbeEngine;

struct Block {
    std::vector<float> l, r;
    // Fills both channels of n samples with value; run then processes them in place, so the block
    // holds the output afterwards.
    explicit Block(int n, float value = 0.0f) : l((size_t) n, value), r((size_t) n, value) {}
};

void run(oq::Engine& e, Block& b, const oq::EngineParams& p)
{
    e.process(b.l.data(), b.r.data(), (int) b.l.size(), p);
}

TEST(Engine, TrimTable)
{
    // Compared exactly, with the index as the algorithm number; CrossfadeWeights relies on entries
    // 0 and 5, 0.81 and 1.69.
    const float expected[10] = { 0.81f, 1.39f, 1.04f, 0.94f, 1.6f, 1.69f, 1.67f, 0.76f, 2.08f, 1.63f };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(oq::Engine::trim[i], expected[i]) << i;
}

TEST(Engine, AlgoParamsMapping)
{
    // The first four fields are inputs and the last four the expected outputs. The middle rows put
    // 0.5 at the geometric mean of the ends, for example sqrt(0.2 × 30) = 2.449 s and sqrt(0.25 ×
    // 4) = 1. Out-of-range inputs clamp to the ends, and NaN lands on the low end.
    const struct {
        float decay, hiDamp, lowDecay, tankRate;
        float decaySeconds, dampHz, lowMult, modRate;
    } cases[] = {
        { 0.5f, 0.6f, 0.5f, 0.5f, 2.4494898f, 6093.0677f, 1.0f, 1.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 1200.0f, 0.4061262f, 0.25f },
        { 1.0f, 1.0f, 1.0f, 1.0f, 30.0f, 18000.0f, 2.4622886f, 4.0f },
        { -3.0f, 7.0f, -1.0f, 2.0f, 0.2f, 18000.0f, 0.4061262f, 4.0f },
        { std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""), 0.2f, 1200.0f, 0.4061262f, 0.25f },
    };
    for (const auto& c : cases) {
        oq::EngineParams p;
        p.decay = c.decay;
        p.hiDamp = c.hiDamp;
        p.lowDecay = c.lowDecay;
        p.tankRate = c.tankRate;
        p.size = 1.7f;
        p.tankMod = -0.5f;
        p.charA = 2.0f;
        p.charB = -1.0f;
        p.freeze = true;
        const oq::AlgoParams a = oq::makeAlgoParams(p);
        EXPECT_FLOAT_EQ(a.decaySeconds, c.decaySeconds) << c.decay;
        EXPECT_FLOAT_EQ(a.dampHz, c.dampHz) << c.hiDamp;
        EXPECT_FLOAT_EQ(a.lowMult, c.lowMult) << c.lowDecay;
        EXPECT_FLOAT_EQ(a.modRate, c.modRate) << c.tankRate;
        // size, modulation depth and the characters pass unclamped
        EXPECT_EQ(a.size, 1.7f);
        EXPECT_EQ(a.modDepth, -0.5f);
        EXPECT_EQ(a.charA, 2.0f);
        EXPECT_EQ(a.charB, -1.0f);
        EXPECT_TRUE(a.freeze);
    }
}

TEST(Engine, ProcessBeforePrepareLeavesBufferUnchanged)
{
    ProbeEngine e;
    Block b(64, 0.25f);
    run(*e.engine, b, {});
    for (float x : b.l)
        EXPECT_EQ(x, 0.25f);
    // Default parameters select algorithm 1, whose probe must not have run at all.
    EXPECT_EQ(e.logs[1].processes, 0);
}

TEST(Engine, FirstBlockSelectsWithoutFadeAndSnapsSmoothers)
{
    ProbeEngine e;
    e->prepare(48000.0);
    // Counted after prepare, so the single extra reset comes from the first block's selection.
    const int resetsBefore = e.logs[3].resets;
    oq::EngineParams p;
    p.algorithm = 3;
    p.mix = 0.8f;
    p.predelay = 100.0f;
    Block b(16);
    run(*e.engine, b, p);
    EXPECT_EQ(e->currentAlgorithm, 3);
    EXPECT_EQ(e->previousAlgorithm, -1);
    EXPECT_EQ(e.logs[3].resets, resetsBefore + 1);
    EXPECT_EQ(e.logs[3].processes, 16);
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            EXPECT_EQ(e.logs[(size_t) i].processes, 0) << i;
    // On the first block the smoothers jump straight to their targets instead of gliding toward
    // them.
    EXPECT_EQ(e->mixSmoother.current, 0.8f);
    EXPECT_EQ(e->predelaySmoother.current, 100.0f);
}

TEST(Engine, CrossfadeLengthAndWhoRuns)
{
    // The fade lasts 0.06 s: 0.06 × 48000 = 2880 and 0.06 × 44100 = 2646.
    for (const auto& [rate, length] : { std::pair { 48000.0, 2880 }, std::pair { 44100.0, 2646 } }) {
        ProbeEngine e;
        e->prepare(rate);
        oq::EngineParams p;
        p.algorithm = 0;
        Block first(100);
        run(*e.engine, first, p);

        p.algorithm = 5;
        // One sample short of the full fade, the old algorithm has run for its 100 samples plus
        // every fade sample and has been set on both blocks.
        Block fade(length - 1);
        run(*e.engine, fade, p);
        EXPECT_EQ(e->previousAlgorithm, 0);
        EXPECT_EQ(e.logs[0].processes, 100 + length - 1);
        EXPECT_EQ(e.logs[0].sets, 2);
        Block last(1);
        run(*e.engine, last, p);
        EXPECT_EQ(e->previousAlgorithm, -1) << rate;
        EXPECT_EQ(e.logs[0].processes, 100 + length);
        EXPECT_EQ(e.logs[5].processes, length);
        Block after(10);
        run(*e.engine, after, p);
        EXPECT_EQ(e.logs[0].processes, 100 + length);
        // It is set on the block that ended the fade, but it no longer processes afterwards.
        EXPECT_EQ(e.logs[0].sets, 3); // still set on the block that ended the fade
    }
}

TEST(Engine, FadingAlgorithmReceivesSilence)
{
    ProbeEngine e;
    e->prepare(48000.0);
    oq::EngineParams p;
    p.algorithm = 0;
    p.predelay = 0.0f;
    Block b(64, 0.5f);
    run(*e.engine, b, p);
    // Recording starts only now, so the log holds just the fade block, during which the outgoing
    // algorithm must be fed zeros.
    e.logs[0].record = true;
    p.algorithm = 1;
    Block c(64, 0.5f);
    run(*e.engine, c, p);
    ASSERT_EQ(e.logs[0].inputsL.size(), 64u);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(e.logs[0].inputsL[i], 0.0f);
        EXPECT_EQ(e.logs[0].inputsR[i], 0.0f);
    }
}

TEST(Engine, TinyRateStillFadesOverAtLeastOneSample)
{
    ProbeEngine e;
    // The fade length rounds down to zero here, yet the engine fades over one sample; that sample
    // is the fifth process call of algorithm 0.
    e->prepare(10.0); // int(0.06 * 10) = 0
    oq::EngineParams p;
    p.algorithm = 0;
    p.lowCut = 1.0f;
    Block b(4, 0.1f);
    run(*e.engine, b, p);
    p.algorithm = 2;
    run(*e.engine, b, p);
    EXPECT_EQ(e->previousAlgorithm, -1);
    EXPECT_EQ(e.logs[0].processes, 5);
    for (float x : b.l)
        EXPECT_TRUE(std::isfinite(x));
}

// The crossfade weights, checked through the rest of a linear chain: with
// probe outputs far below the soft clipper's knee, mix 0.5 (wet at unity)
// and silent input, the output is the stage signal through the two cuts.
TEST(Engine, CrossfadeWeights)
{
    ProbeEngine e;
    e->prepare(48000.0);
    // These levels stay far below the clipper's knee, so the chain is linear.
    e.logs[0].outL = 1e-4f;
    e.logs[0].outR = -1e-4f;
    e.logs[5].outL = 3e-4f;
    e.logs[5].outR = 2e-4f;
    oq::EngineParams p;
    p.algorithm = 0;
    p.mix = 0.5f;
    Block b(1000);
    run(*e.engine, b, p);

    // Copies of the filters in their state after the first block, so running them on the expected
    // stage signal follows the engine's own filtering sample for sample.
    oq::Biquad lc[2] = { e->lowCutFilter[0], e->lowCutFilter[1] };
    oq::Biquad hc[2] = { e->highCutFilter[0], e->highCutFilter[1] };
    p.algorithm = 5;
    const int n = 2880;
    Block fade(n + 10);
    run(*e.engine, fade, p);
    for (int i = 0; i < n + 10; ++i) {
        // The gain falls linearly from 1 to 0 over 2880 samples. At i = 1440, k = 0.5, giving left
        // 1e-4 × 0.81 × 0.5 + 3e-4 × 1.69 × 0.5.
        const float k = i < n ? 1.0f - (float) i / (float) n : 0.0f;
        const float stageL = 1e-4f * 0.81f * k + 3e-4f * 1.69f * (1.0f - k);
        const float stageR = -1e-4f * 0.81f * k + 2e-4f * 1.69f * (1.0f - k);
        const float expectedL = hc[0].process(lc[0].process(stageL));
        const float expectedR = hc[1].process(lc[1].process(stageR));
        ASSERT_NEAR(fade.l[(size_t) i], expectedL, 1e-10f) << i;
        ASSERT_NEAR(fade.r[(size_t) i], expectedR, 1e-10f) << i;
    }
}

TEST(Engine, SecondSwitchDuringAFade)
{
    ProbeEngine e;
    e->prepare(48000.0);
    oq::EngineParams p;
    p.algorithm = 0;
    Block b(100);
    run(*e.engine, b, p);
    p.algorithm = 5;
    Block c(1000);
    run(*e.engine, c, p);
    // A switch arriving mid-fade drops algorithm 0 at once, makes 5 the outgoing algorithm, resets
    // 2 and restarts the count. The remaining 1880 samples complete 2880.
    const int plateRuns = e.logs[0].processes;
    const int roomResets = e.logs[2].resets;
    p.algorithm = 2;
    Block d(1000);
    run(*e.engine, d, p);
    EXPECT_EQ(e.logs[0].processes, plateRuns); // stopped at once
    EXPECT_EQ(e->previousAlgorithm, 5);
    EXPECT_EQ(e->crossfadeCount, 1000); // a fresh fade
    EXPECT_EQ(e.logs[2].resets, roomResets + 1);
    Block rest(1880);
    run(*e.engine, rest, p);
    EXPECT_EQ(e->previousAlgorithm, -1);
}

TEST(Engine, DecayNormaliser)
{
    // Probe output through a linear chain: the ratio of the outputs at decay 1
    // and decay 0.5 is the normaliser (3 s and below give 1).
    auto outputAt = [](float decay) {
        ProbeEngine e;
        e->prepare(48000.0);
        e.logs[1].outL = e.logs[1].outR = 1e-4f;
        oq::EngineParams p;
        p.decay = decay;
        p.mix = 0.5f;
        p.lowCut = 10.0f;
        Block b(8);
        run(*e.engine, b, p);
        return b.l[0];
    };
    // Decay 0.5 maps to 2.449 s and 0.2 to a shorter time, both at most 3 s, so both give unity.
    // Decay 1 maps to 30 s, where the expected ratio is 10^-0.35 ≈ 0.4467.
    const float unity = outputAt(0.5f);
    EXPECT_EQ(outputAt(0.2f), unity);
    EXPECT_NEAR(outputAt(1.0f) / unity, std::pow(10.0f, -0.35f), 1e-5f);
    EXPECT_NEAR(std::pow(10.0f, -0.35f), 0.4467f, 1e-4f);
}

TEST(Engine, NonFiniteOutputIsSilencedAndResetsEverything)
{
    ProbeEngine e;
    e->prepare(48000.0);
    e.logs[1].outL = e.logs[1].outR = 0.01f;
    // The Hall probe returns NaN on its process call number 10, counting from zero, which is
    // sample 10 of this block.
    e.logs[1].nanAtProcess = 10;
    oq::EngineParams p;
    Block b(20, 0.1f);
    std::vector<int> resetsBefore;
    for (const auto& l : e.logs)
        resetsBefore.push_back(l.resets);
    run(*e.engine, b, p);
    EXPECT_EQ(b.l[10], 0.0f);
    EXPECT_EQ(b.r[10], 0.0f);
    EXPECT_NE(b.l[11], 0.0f);
    EXPECT_TRUE(std::isfinite(b.l[11]));
    for (size_t i = 0; i < 10; ++i) // Hall was also reset when the first block selected it
        EXPECT_EQ(e.logs[i].resets, resetsBefore[i] + (i == 1 ? 2 : 1)) << i;
}

TEST(Engine, NonFiniteInputCountsAsSilence)
{
    ProbeEngine a, b;
    a->prepare(48000.0);
    b->prepare(48000.0);
    a->looper.pushCommand(oq::recPlayDub);
    oq::EngineParams p;
    // NaN fills the block and an infinity sits at r[3]; the result must equal silence, with no
    // resets, and the looper must record zeros.
    Block nan(256, std::numeric_limits<float>::quiet_NaN());
    nan.r[3] = std::numeric_limits<float>::infinity();
    Block zero(256, 0.0f);
    const int resets = a.logs[3].resets;
    run(*a.engine, nan, p);
    run(*b.engine, zero, p);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(nan.l[i], zero.l[i]);
        ASSERT_EQ(nan.r[i], zero.r[i]);
    }
    EXPECT_EQ(a.logs[3].resets, resets); // no reset storm
    EXPECT_EQ(a->looper.bufferL[100], 0.0f);
    EXPECT_EQ(a->looper.looperState, oq::recording);
}

TEST(Engine, NonFiniteParameterFieldsActAsDefaults)
{
    // Each non-finite field in bad is left at its default in good; identical outputs show the bad
    // values are treated as defaults.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    oq::EngineParams bad;
    bad.output = inf;
    bad.input = -inf;
    bad.mix = nan;
    bad.predelay = nan;
    bad.duckRelease = nan;
    bad.duck = 0.5f;
    bad.compress = nan;
    bad.tilt = inf;
    bad.width = nan;
    bad.fxType = 1;
    bad.fxRate = nan;
    bad.echo = nan;
    oq::EngineParams good;
    good.duck = 0.5f;
    good.fxType = 1;

    ProbeEngine a, b;
    a->prepare(48000.0);
    b->prepare(48000.0);
    // A nonzero probe output keeps the wet path audible, so differences in the later stages show
    // up in the output.
    a.logs[1].outL = b.logs[1].outL = 0.2f;
    for (int block = 0; block < 4; ++block) {
        Block x(512, 0.3f), y(512, 0.3f);
        run(*a.engine, x, bad);
        run(*b.engine, y, good);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ(x.l[i], y.l[i]) << block << ":" << i;
    }
    // Beyond equal outputs, the state carried from block to block must stay finite.
    EXPECT_TRUE(std::isfinite(a->outputSmoother.current));
    EXPECT_TRUE(std::isfinite(a->duckEnvelope));
    EXPECT_TRUE(std::isfinite(a->fxPhase[0]));
}

TEST(Engine, OneChannelPathMatchesStereoWithCopiedLeft)
{
    ProbeEngine mono, stereo;
    mono->prepare(48000.0);
    stereo->prepare(48000.0);
    mono.logs[1].outL = stereo.logs[1].outL = 0.05f;
    mono.logs[1].outR = stereo.logs[1].outR = -0.02f;
    oq::EngineParams p;
    p.duck = 0.3f;
    std::vector<float> l(300), s(300);
    for (size_t i = 0; i < 300; ++i)
        l[i] = s[i] = std::sin(0.1f * (float) i);
    std::vector<float> r = s;
    // With no right buffer the engine reads the left channel for both, and only the left output
    // can be compared.
    mono->process(l.data(), nullptr, 300, p);
    stereo->process(s.data(), r.data(), 300, p);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(l[i], s[i]) << i;
}

TEST(Engine, EmptyBlockStillSwitchesAndSets)
{
    ProbeEngine e;
    e->prepare(48000.0);
    oq::EngineParams p;
    p.algorithm = 7;
    // A zero-length block with null buffers still selects and sets algorithm 7 but never processes
    // it.
    e->process(nullptr, nullptr, 0, p);
    EXPECT_EQ(e->currentAlgorithm, 7);
    EXPECT_EQ(e.logs[7].sets, 1);
    EXPECT_EQ(e.logs[7].processes, 0);
}

TEST(Engine, PrepareReturnsToPreparedState)
{
    ProbeEngine e;
    e->prepare(48000.0);
    oq::EngineParams p;
    p.algorithm = 0;
    Block b(10);
    run(*e.engine, b, p);
    p.algorithm = 4;
    run(*e.engine, b, p);
    ASSERT_EQ(e->previousAlgorithm, 0);
    const double phase = e->fxPhase[1];
    // Re-preparing clears the selection and the fade and sets firstBlock again, but keeps the
    // effect phase. The buffers are sized from the new rate and rounded up to a power of two, for
    // example 44100 × 1.05 = 46305, which becomes 65536.
    e->prepare(44100.0);
    EXPECT_EQ(e->currentAlgorithm, -1);
    EXPECT_EQ(e->previousAlgorithm, -1);
    EXPECT_TRUE(e->firstBlock);
    EXPECT_EQ(e->fxPhase[1], phase);
    EXPECT_EQ(e->echoLine[0].buffer.size(), 65536u); // int(44100 * 1.05) = 46305
    EXPECT_EQ(e->fxLine[0].buffer.size(), 4096u);
    // Coefficient for a 30 ms one-pole smoother at the new rate.
    EXPECT_EQ(e->mixSmoother.coeff, std::exp(-1.0f / (30.0f * 0.001f * 44100.0f)));
    EXPECT_EQ(e->predelaySmoother.current, 20.0f);
}

// An algorithm that the engine must run sample by sample.
template <class A>
class SampleBySample final : public oq::Algorithm {
public:
    // Forwards each call to the wrapped algorithm without overriding runsInBlocks, which the
    // assertion below expects to be false.
    A algorithm;
    void prepare(double rate) override { algorithm.prepare(rate); }
    void reset() override { algorithm.reset(); }
    void set(const oq::AlgoParams& p) override { algorithm.set(p); }
    void process(float inL, float inR, float& outL, float& outR) override { algorithm.process(inL, inR, outL, outR); }
};

// Algorithms that run a block at a time must give the engine the output of
// running them per sample: in spans longer than one pass, while fading out
// in a crossfade, and when a non-finite output resets everything in the
// middle of a block.
TEST(Engine, BlockAlgorithmsMatchSampleBySample)
{
    oq::Engine blocks;
    // The factory maps an algorithm index to an instance; it wraps Hall, Room and Spring at 1 to 3
    // and builds the others normally.
    oq::Engine samples([](int i) -> std::unique_ptr<oq::Algorithm> {
        switch (i) {
        case 1: return std::make_unique<SampleBySample<oq::Hall>>();
        case 2: return std::make_unique<SampleBySample<oq::Room>>();
        case 3: return std::make_unique<SampleBySample<oq::Spring>>();
        default: return oq::makeAlgorithm(i);
        }
    });
    for (int i : { 1, 2, 3 }) {
        ASSERT_TRUE(blocks.algorithms[i]->runsInBlocks()) << i;
        ASSERT_FALSE(samples.algorithms[i]->runsInBlocks()) << i;
    }
    blocks.prepare(48000.0);
    samples.prepare(48000.0);

    const int lengths[] = { 700, 64, 1, 300, 513, 33 };
    std::uint32_t rng = 77;
    int spikes = 0;
    for (int b = 0; b < 60; ++b) {
        oq::EngineParams p;
        static constexpr int order[6] = { 3, 1, 2, 3, 2, 1 }; // every pair fades both ways
        p.algorithm = order[(b / 10) % 6];
        // Blocks 30 to 34 add up to 1578 samples, short of the 2880-sample fade toward 3, so block
        // 35 switches away while that fade is still running.
        if (b == 35)
            p.algorithm = 1; // away and straight back inside the fade
        p.size = b < 30 ? 0.5f : 0.5f + 0.01f * (float) (b - 30); // glides, so the lengths move
        p.mix = 1.0f;
        p.predelay = 0.0f;
        p.echo = 0.5f;
        const int n = lengths[b % 6];
        Block x(n), y(n);
        for (int i = 0; i < n; ++i) {
            // A linear congruential step; the top 23 bits times 2^-23 give [0, 1), which the
            // subtraction shifts to [-0.5, 0.5), and the right channel is the negation.
            rng = rng * 1664525u + 1013904223u;
            x.l[(size_t) i] = (float) (rng >> 9) * 0x1p-23f - 0.5f;
            x.r[(size_t) i] = -x.l[(size_t) i];
        }
        // A sample at the top of the float range overflows the chain: the
        // engine zeroes that output and resets, here in mid-block.
        if (b % 7 == 3) {
            // Blocks 3, 10, 17 and every seventh after them get a spike halfway through.
            x.l[(size_t) (n / 2)] = 3e38f;
            ++spikes;
        }
        // Both engines get identical input before either processes in place.
        y = x;
        run(blocks, x, p);
        run(samples, y, p);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(x.l[(size_t) i], y.l[(size_t) i]) << "block " << b << ", sample " << i;
            ASSERT_EQ(x.r[(size_t) i], y.r[(size_t) i]) << "block " << b << ", sample " << i;
        }
    }
    // Ensures at least one spike actually happened, so the mid-block reset was exercised.
    EXPECT_GT(spikes, 0);
}

} // namespace
