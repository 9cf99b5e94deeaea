// Each parameter curve, swept across its raw range: the engine runs on the
// curve's value, the value text reads it, and the editor draws it, all from
// the one function in engine/curves.h, to the bit.
#include "editor/decay_display.h"
#include "editor/page_content.h"
#include "editor/page_pictures.h"
#include "plugin/parameter_layout.h"
#include "plugin/plugin_processor.h"

#include "engine/curves.h"
#include "engine/dust.h"
#include "engine/engine.h"
#include "engine/gate.h"
#include "engine/halo.h"
#include "engine/mirror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

namespace curves = oq::curves;
namespace algo = oq::algo;

constexpr float sr = 48000.0f;

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The engine's value for the raw value v, and what it must be when made from
// the curve's value c.
struct EngineSide {
    float actual;
    float expected;
};

oq::EngineParams withField(float oq::EngineParams::*field, float v)
{
    oq::EngineParams p;
    p.*field = v;
    return p;
}

oq::AlgoParams bundle(float oq::EngineParams::*field, float v) { return oq::makeAlgoParams(withField(field, v)); }

oq::AlgoParams character(float v)
{
    oq::AlgoParams p;
    p.charA = p.charB = v;
    return p;
}

// One algorithm of each kind, prepared once.
template <typename Algorithm>
Algorithm& prepared()
{
    static const auto algorithm = [] {
        auto a = std::make_unique<Algorithm>();
        a->prepare(sr);
        return a;
    }();
    return *algorithm;
}

// One sample through an engine: the LFO's step and the ducker's release.
struct OneSample {
    OneSample() { engine.prepare(sr); }

    oq::Engine engine;

    void run(const oq::EngineParams& params)
    {
        float l = 0.0f, r = 0.0f;
        engine.process(&l, &r, 1, params);
    }
};

OneSample& oneSample()
{
    static OneSample s;
    return s;
}

struct Row {
    const char* curve;
    const char* id;
    int algorithm; // the algorithm whose character control this is, else -1
    float (*of)(float v);
    EngineSide (*engine)(float v, float c);
    // The text the value reads as, made from c; null where the text is not
    // made from this curve.
    juce::String (*text)(float c);
    // What the editor draws, checked against c; null where it draws nothing of it.
    bool (*editor)(juce::AudioProcessorValueTreeState& apvts, float c);
};

oqui::DecayDisplay decayDisplay(juce::AudioProcessorValueTreeState& apvts, int algorithm)
{
    return oqui::DecayDisplay({ 0.0f, 0.0f, 200.0f, 140.0f }, algorithm, oqui::DecaySettings::read(apvts));
}

const Row rows[] = {
    { "decaySeconds", "decay", -1, curves::decaySeconds,
      [](float v, float c) { return EngineSide { bundle(&oq::EngineParams::decay, v).decaySeconds, c }; },
      [](float c) { return formatSeconds(c); },
      [](juce::AudioProcessorValueTreeState& apvts, float c) { return same(decayDisplay(apvts, 1).decayTime(), c); } },
    { "dampHz", "hiDamp", -1, curves::dampHz,
      [](float v, float c) { return EngineSide { bundle(&oq::EngineParams::hiDamp, v).dampHz, c }; },
      [](float c) { return juce::String(c / 1000.0f, 1) + " kHz"; },
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          return same(oqui::TonePicture::read(apvts).dampHz, c);
      } },
    { "lowMult", "lowDecay", -1, curves::lowMult,
      [](float v, float c) { return EngineSide { bundle(&oq::EngineParams::lowDecay, v).lowMult, c }; },
      [](float c) { return juce::String(c, 2) + "x"; },
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          const auto d = decayDisplay(apvts, 1);
          return same(d.lowDecayTime(), d.decayTime() * c);
      } },
    { "modRate", "tankRate", -1, curves::modRate,
      [](float v, float c) { return EngineSide { bundle(&oq::EngineParams::tankRate, v).modRate, c }; },
      [](float c) { return juce::String(c, 2) + "x"; },
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          return same(oqui::ModPicture::read(apvts).tankW, c * 0.15f * 6.2832f);
      } },
    { "fxRateHz", "fxRate", -1, curves::fxRateHz,
      [](float v, float c) {
          auto& s = oneSample();
          s.engine.fxPhase[0] = 0.0;
          auto params = withField(&oq::EngineParams::fxRate, v);
          params.fxType = 3;
          s.run(params);
          // The LFO's first step is the rate per sample.
          return EngineSide { (float) s.engine.fxPhase[0], c / sr };
      },
      [](float c) { return juce::String(c, 2) + " Hz"; },
      [](juce::AudioProcessorValueTreeState& apvts, float c) { return same(oqui::ModPicture::read(apvts).fxHz, c); } },
    { "duckReleaseSeconds", "duckRelease", -1, curves::duckReleaseSeconds,
      [](float v, float c) {
          auto& s = oneSample();
          s.engine.duckEnvelope = 1.0f;
          auto params = withField(&oq::EngineParams::duckRelease, v);
          params.duck = 0.5f;
          s.run(params);
          // Silence lets the envelope fall from 1 by one release step.
          return EngineSide { s.engine.duckEnvelope, 1.0f + (0.0f - 1.0f) * (1.0f - std::exp(-1.0f / (c * sr))) };
      },
      [](float c) { return formatSeconds(c); }, nullptr },
    { "compressThresholdDb", "compress", -1, curves::compressThresholdDb, nullptr, nullptr,
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          return same(oqui::DynPicture::read(apvts).thresholdDb, c);
      } },
    { "gateHoldSeconds", "charA", algo::gate, curves::gateHoldSeconds,
      [](float v, float c) {
          auto& gate = prepared<oq::Gate>();
          gate.set(character(v));
          return EngineSide { (float) gate.holdSamples, (float) (int) (c * sr) };
      },
      [](float c) { return formatSeconds(c); },
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          // The drawn gate falls from the hold time on.
          const float t = c + 0.05f;
          return same(decayDisplay(apvts, algo::gate).envelopeAt(t, 1.0f), 0.9f * std::exp(-45.0f * (t - c)));
      } },
    { "gateThresholdDb", "charB", algo::gate, curves::gateThresholdDb,
      [](float v, float c) {
          auto& gate = prepared<oq::Gate>();
          gate.set(character(v));
          return EngineSide { gate.threshold, std::pow(10.0f, c / 20.0f) };
      },
      [](float c) { return juce::String(juce::roundToInt(c)) + " dB"; }, nullptr },
    { "mirrorWindowSeconds", "charA", algo::mirror, curves::mirrorWindowSeconds,
      [](float v, float c) {
          auto& mirror = prepared<oq::Mirror>();
          mirror.set(character(v));
          return EngineSide { mirror.targetWindow, c * sr };
      },
      [](float c) { return formatSeconds(c); },
      [](juce::AudioProcessorValueTreeState& apvts, float c) {
          // The drawn swells restart exactly at each window's end.
          const auto d = decayDisplay(apvts, algo::mirror);
          return d.envelopeAt(c, 1.0f) == 0.0f && d.envelopeAt(std::nextafter(c, 0.0f), 1.0f) > 0.0f;
      } },
    { "dustGrainSeconds", "charA", algo::dust, curves::dustGrainSeconds,
      [](float v, float c) {
          auto& dust = prepared<oq::Dust>();
          dust.set(character(v));
          return EngineSide { dust.grainLen, c * sr };
      },
      // The text rounds its own milliseconds from the same constants.
      nullptr, nullptr },
    { "haloInterval", "charB", algo::halo, [](float v) { return (float) curves::haloInterval(v); },
      [](float v, float c) {
          auto& halo = prepared<oq::Halo>();
          halo.set(character(v));
          return EngineSide { halo.ratio, std::pow(2.0f, curves::haloSemitones[(int) c] / 12.0f) };
      },
      [](float c) { return juce::String(curves::haloIntervalNames[(int) c]); }, nullptr },
};

// The text a parameter shows: its value text, or its slot's text where the
// algorithm gives the control units of its own.
juce::String shownText(const Row& row, juce::AudioProcessorValueTreeState& apvts)
{
    if (row.algorithm >= 0)
        return oqui::slotValue(row.id, row.algorithm, apvts);
    return apvts.getParameter(row.id)->getCurrentValueAsText();
}

TEST(CurvesSweep, EngineTextAndEditorComeFromTheSameNumber)
{
    OrvikProcessor processor;
    auto& apvts = processor.apvts;
    constexpr int steps = 2000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.curve);
        auto* parameter = apvts.getParameter(row.id);
        ASSERT_NE(parameter, nullptr);
        ASSERT_EQ(parameter->getNormalisableRange().start, 0.0f);
        ASSERT_EQ(parameter->getNormalisableRange().end, 1.0f);
        if (row.algorithm >= 0)
            apvts.getParameter("algorithm")->setValueNotifyingHost(
                apvts.getParameter("algorithm")->convertTo0to1((float) row.algorithm));
        int failures = 0;
        for (int i = 0; i <= steps && failures < 5; ++i) {
            const float v = (float) i / (float) steps;
            parameter->setValueNotifyingHost(v);
            ASSERT_EQ(apvts.getRawParameterValue(row.id)->load(), v);
            const float c = row.of(v);
            const auto fail = [&](const char* side) {
                ADD_FAILURE() << side << " at " << row.id << " = " << v << " (curve " << c << ")";
                ++failures;
            };
            if (row.engine != nullptr) {
                const auto e = row.engine(v, c);
                if (!same(e.actual, e.expected))
                    fail("engine");
            }
            if (row.text != nullptr && shownText(row, apvts) != row.text(c))
                fail("text");
            if (row.editor != nullptr && !row.editor(apvts, c))
                fail("editor");
        }
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }
}

// Dust's grain text keeps its own millisecond rounding; it reads the
// engine's length to the nearest millisecond.
TEST(CurvesSweep, DustGrainTextReadsTheEnginesLength)
{
    OrvikProcessor processor;
    auto& apvts = processor.apvts;
    apvts.getParameter("algorithm")->setValueNotifyingHost(apvts.getParameter("algorithm")->convertTo0to1(9.0f));
    auto* charA = apvts.getParameter("charA");
    for (int i = 0; i <= 2000; ++i) {
        const float v = (float) i / 2000.0f;
        charA->setValueNotifyingHost(v);
        const float ms = curves::dustGrainMilliseconds(v);
        EXPECT_NEAR(ms, curves::dustGrainSeconds(v) * 1000.0f, 1e-4f) << v;
        EXPECT_EQ(oqui::slotValue("charA", algo::dust, apvts), juce::String(juce::roundToInt(ms)) + " ms") << v;
    }
}

// The typed-text readers invert the curves.
TEST(CurvesSweep, ParsersInvertTheCurves)
{
    const struct {
        const char* curve;
        float (*of)(float);
        float (*inverse)(float);
    } inverses[] = {
        { "decay", curves::decaySeconds, curves::decayFromSeconds },
        { "hiDamp", curves::dampHz, curves::hiDampFromHz },
        { "lowDecay", curves::lowMult, curves::lowDecayFromMult },
        { "tankRate", curves::modRate, curves::tankRateFromMult },
        { "fxRate", curves::fxRateHz, curves::fxRateFromHz },
        { "duckRelease", curves::duckReleaseSeconds, curves::duckReleaseFromSeconds },
    };
    for (const auto& row : inverses)
        for (int i = 0; i <= 100; ++i) {
            const float v = (float) i / 100.0f;
            EXPECT_NEAR(row.inverse(row.of(v)), v, 2e-6f) << row.curve << " at " << v;
        }
    EXPECT_EQ(curves::decayFromSeconds(0.0f), 0.0f);
    EXPECT_EQ(curves::hiDampFromHz(-5.0f), 0.0f);
}

} // namespace
