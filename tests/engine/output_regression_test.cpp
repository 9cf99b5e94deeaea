// Locks the engine's output: every algorithm through the whole chain in three
// scenarios, compared with figures taken from a known-good build. The figures
// are the RMS of eight stretches per channel and a few single samples; the
// tolerance absorbs maths-library rounding on other machines, not a change of
// the signal path. OQ_PRINT_REFERENCE=1 prints a fresh table for this file.
#include "simd_paths.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The output is cut into eight equal stretches of samples / 8 each: 2400 at 48 kHz, 4800 at 96 kHz
// and 2205 at 44.1 kHz, so no sample is left out.
constexpr int numStretches = 8;
constexpr int numPicks = 8;

// The RMS is kept per channel and per stretch. The picks are single samples, always taken from the
// left output.
struct Figures {
    float rms[2][numStretches];
    float picks[numPicks];
};

// The enumerators index both `settings` and the reference table, so their order must match the
// included table rows.
enum Scenario { glidesFreezeSwitch = 0, everyStage = 1, monoDefaults = 2, numScenarios = 3 };

struct Setting {
    double rate;
    int samples;
};

// Each scenario runs for 0.4 s at its own rate. For example, 0.4 * 44100 = 17640 samples.
constexpr Setting settings[numScenarios] = { { 48000.0, 19200 }, { 96000.0, 38400 }, { 44100.0, 17640 } };

// Builds a deterministic xorshift32 signal. The seed must be nonzero, or the state stays at zero
// and the signal holds at -0.5. The callers use 99 + algorithm and 4242 + algorithm.
std::vector<float> testSignal(int n, double rate, std::uint32_t seed)
{
    std::vector<float> v((size_t) n);
    std::uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The top 24 bits are scaled by 2^-24 to give [0, 1), then shifted to [-0.5, 0.5).
        const float noise = (float) (s >> 8) * 0x1p-24f - 0.5f;
        const double t = i / rate;
        // A loud burst, then a quiet bed so the grains always find material.
        float x = t < 0.08 ? noise : 0.1f * noise;
        // Adds a click once per 0.13 s period, at offset 50. At 48 kHz the period is 6240 samples,
        // so clicks land at 50, 6290 and so on.
        if (i % (int) (0.13 * rate) == 50)
            x += 0.9f;
        v[(size_t) i] = x;
    }
    return v;
}

// t is the fraction of the run already processed, in [0, 1). `block` is used only to cycle fxType
// through 1..4 in the everyStage scenario.
oq::EngineParams paramsAt(Scenario scenario, int algorithm, float t, int block)
{
    oq::EngineParams p;
    p.algorithm = algorithm;
    p.mix = 1.0f;
    switch (scenario) {
    case glidesFreezeSwitch:
        // Size rises from 0.2 to 0.7 at the halfway point, then falls back to 0.2.
        p.size = t < 0.5f ? 0.2f + t : 1.2f - t;
        p.decay = 0.3f + 0.6f * t;
        p.charA = 1.0f - t;
        p.charB = t;
        p.tankMod = 0.9f;
        p.tankRate = 0.8f;
        p.hiDamp = 0.9f;
        p.predelay = 3.0f;
        p.freeze = t > 0.35f && t < 0.5f;
        // A switch away and straight back, inside the fade.
        if (t > 0.6f && t < 0.62f)
            p.algorithm = (algorithm + 3) % oq::numAlgorithms;
        break;
    case everyStage:
        p.compress = 0.6f;
        p.drive = 0.5f;
        p.echo = 0.5f;
        p.tilt = -0.4f;
        p.fxType = 1 + block % 4;
        p.fxDepth = 0.8f;
        p.duck = 0.5f;
        p.width = 1.7f;
        p.lowCut = 120.0f;
        p.highCut = 9000.0f;
        p.mix = 0.7f;
        p.predelay = 4.0f;
        break;
    // monoDefaults leaves every field except predelay at its default.
    default:
        p.predelay = 2.0f;
        break;
    }
    return p;
}

Figures measure(Scenario scenario, int algorithm)
{
    // The block lengths include odd sizes (37 and 5), so block boundaries fall at varied
    // positions. Parameters change only once per block.
    static constexpr int blockSizes[4] = { 64, 37, 256, 5 };
    const Setting s = settings[scenario];
    const bool mono = scenario == monoDefaults;
    oq::Engine engine;
    engine.prepare(s.rate);
    const std::vector<float> inL = testSignal(s.samples, s.rate, 99u + (std::uint32_t) algorithm);
    const std::vector<float> inR = testSignal(s.samples, s.rate, 4242u + (std::uint32_t) algorithm);
    // The engine processes in place, so the outputs start as copies of the inputs.
    std::vector<float> outL = inL, outR = inR;
    int pos = 0;
    for (int block = 0; pos < s.samples; ++block) {
        // The last block is cut short to the samples that remain.
        const int n = std::min(blockSizes[block % 4], s.samples - pos);
        const oq::EngineParams p = paramsAt(scenario, algorithm, (float) pos / (float) s.samples, block);
        engine.process(outL.data() + pos, mono ? nullptr : outR.data() + pos, n, p);
        pos += n;
    }
    Figures f {};
    const int stretch = s.samples / numStretches;
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& out = (c == 0 || mono) ? outL : outR;
        for (int k = 0; k < numStretches; ++k) {
            double sum = 0.0;
            for (int i = k * stretch; i < (k + 1) * stretch; ++i)
                sum += (double) out[(size_t) i] * (double) out[(size_t) i];
            // The squares are summed in double so that thousands of small terms do not lose
            // precision.
            f.rms[c][k] = (float) std::sqrt(sum / stretch);
        }
    }
    for (int k = 0; k < numPicks; ++k)
        f.picks[k] = outL[(size_t) ((k + 1) * s.samples / (numPicks + 1) + 17 * k)];
    return f;
}

// Generated from the reference build; see the note at the top.
const Figures reference[numScenarios][oq::numAlgorithms] = {
#include "output_regression_reference.inc"
};

// Prints one row in the layout of the reference initializer. %.9g keeps enough digits to reproduce
// each float exactly.
void print(const Figures& f)
{
    std::printf("    {{{");
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < numStretches; ++k)
            std::printf("%.9g%s", (double) f.rms[c][k], k + 1 < numStretches ? ", " : "");
        std::printf(c == 0 ? "}, {" : "}}, {");
    }
    for (int k = 0; k < numPicks; ++k)
        std::printf("%.9g%s", (double) f.picks[k], k + 1 < numPicks ? ", " : "");
    std::printf("}},\n");
}

// Both paths give the same output, so one table serves them.
class OutputRegression : public oqtest::OnEachPath {};

TEST_P(OutputRegression, EveryAlgorithmInEveryScenarioMatchesTheReference)
{
    // Any value of the variable, even an empty one, switches to printing, and all comparisons are
    // skipped.
    const bool printing = std::getenv("OQ_PRINT_REFERENCE") != nullptr;
    for (int sc = 0; sc < numScenarios; ++sc) {
        if (printing)
            std::printf("  {\n");
        for (int a = 0; a < oq::numAlgorithms; ++a) {
            const Figures got = measure((Scenario) sc, a);
            if (printing) {
                print(got);
                continue;
            }
            const Figures& want = reference[sc][a];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < numStretches; ++k) {
                    const float w = want.rms[c][k];
                    // The tolerance is relative (1e-4 of the reference value), with a tiny
                    // absolute floor so that near-silent stretches can still match.
                    EXPECT_NEAR(got.rms[c][k], w, 1e-4f * w + 1e-7f)
                        << "scenario " << sc << ", algorithm " << a << ", channel " << c << ", stretch " << k;
                }
            // Checks the reference itself, so a table captured from a silent build cannot pass
            // unnoticed.
            EXPECT_GT(want.rms[0][numStretches - 1], 0.0f) << "scenario " << sc << ", algorithm " << a; // not silence
            for (int k = 0; k < numPicks; ++k)
                EXPECT_NEAR(got.picks[k], want.picks[k], 2e-5f)
                    << "scenario " << sc << ", algorithm " << a << ", sample pick " << k;
        }
        if (printing)
            std::printf("  },\n");
    }
}

OQ_ON_EACH_PATH(OutputRegression);

} // namespace
