/*
 * Checks the processor's parameter tree against the shared parameter table and pins down the texts
 * each parameter shows and accepts. The fixture's helpers convert between parameter units and the
 * normalised 0..1 values a host uses, so each test can state values the way a user sees them. Some
 * tests call the text functions directly for exact edge cases. The round-trip tests walk every
 * float parameter across its whole range and require that typing a shown text gives back the same
 * text, allowing only the two time spellings that `sameText` treats as equal.
 */
#include "plugin/choices.h"
#include "plugin/parameter_layout.h"
#include "plugin/plugin_processor.h"
#include "parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets a fresh processor, so parameter changes made in one test never leak into another.
class LayoutTest : public ::testing::Test {
protected:
    OrvikProcessor processor;

    // Returns a reference so callers can chain conversions; a missing id is reported with the id
    // as the failure message.
    juce::RangedAudioParameter& param(const char* id)
    {
        auto* p = processor.apvts.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    // What a host reads for a value in parameter units.
    juce::String textOf(const char* id, float value)
    {
        auto& p = param(id);
        // `getText` takes a normalised value, so the unit value is mapped first; for example,
        // predelay 60 ms becomes 0.5 on its skewed range.
        return p.getText(p.convertTo0to1(value), 0);
    }

    // What a host sets when the user types a text, in parameter units.
    float typed(const char* id, const juce::String& text)
    {
        auto& p = param(id);
        // `getValueForText` yields a normalised value; converting back gives parameter units, so
        // decay "2.45 s" comes back near 0.5.
        return p.convertFrom0to1(p.getValueForText(text));
    }
};

// Position matters as well as content: the processor test reads live values and engine slots by
// these same indices.
TEST_F(LayoutTest, ParametersMatchTheTableInOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), parameterCount);

    for (int i = 0; i < parameterCount; ++i) {
        const ParameterRow& row = parameterTable[i];
        SCOPED_TRACE(row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);

        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // Percent and floating rows both map to `AudioParameterFloat` and differ only in the texts
        // they show.
        switch (row.kind) {
        case Kind::choice:
            EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(p), nullptr);
            break;
        case Kind::toggle:
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr);
            break;
        case Kind::floating:
        case Kind::percent:
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
            break;
        }

        // Start and end are compared exactly; interval and skew use float tolerance because the
        // table's skews are rounded literals.
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, row.start);
        EXPECT_EQ(range.end, row.end);
        EXPECT_FLOAT_EQ(range.interval, row.interval);
        EXPECT_FLOAT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);

        // The default is stored normalised; the tolerance is relative with a floor of one, so
        // highCut's 16000 allows 0.16.
        const float defaultValue = p->convertFrom0to1(p->getDefaultValue());
        EXPECT_NEAR(defaultValue, row.defaultValue, 1e-5f * std::max(1.0f, std::abs(row.defaultValue)));

        // The three texts are read at normalised 0, at the default and at 1, as a host would show
        // them.
        EXPECT_EQ(p->getText(0.0f, 0), row.textAtStart);
        EXPECT_EQ(p->getText(p->getDefaultValue(), 0), row.textAtDefault);
        EXPECT_EQ(p->getText(1.0f, 0), row.textAtEnd);
    }
}

// Each skew is chosen so that its centre value sits at normalised 0.5.
TEST_F(LayoutTest, SkewsComeFromTheirCentres)
{
    EXPECT_NEAR(param("predelay").convertTo0to1(60.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(param("lowCut").convertTo0to1(150.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(param("highCut").convertTo0to1(6000.0f), 0.5f, 1e-6f);
}

TEST_F(LayoutTest, ChoicesOfferTheNameTables)
{
    auto& algorithm = dynamic_cast<juce::AudioParameterChoice&>(param("algorithm"));
    EXPECT_EQ(algorithm.choices, choices::algorithms);
    // On the 0..9 choice range, value 4 is the fifth name, "Charon".
    EXPECT_EQ(textOf("algorithm", 4.0f), "Charon");

    auto& fxType = dynamic_cast<juce::AudioParameterChoice&>(param("fxType"));
    EXPECT_EQ(fxType.choices, choices::fxTypes);
    EXPECT_EQ(textOf("fxType", 3.0f), "Tremolo");
}

TEST_F(LayoutTest, TheHostsBypassIsTheBypassParameter)
{
    // The host's bypass must be the same object as the tree's bypass parameter, not a second one.
    EXPECT_EQ(processor.getBypassParameter(), processor.apvts.getParameter("bypass"));
}

// Edge cases of the texts, on the text functions themselves, so that the
// values are exact.
TEST(ValueText, EdgeCases)
{
    // Holding a pointer to each free text function tests it on exact floats, with no normalised
    // rounding in between.
    struct Row {
        juce::String (*text)(float);
        float value;
        const char* expected;
    };
    // Examples: 0.9996 s is still below one second, so it takes the ms branch and rounds up to
    // "1000 ms". Tilt reads "Flat" below a magnitude of 0.02. Decay 0.45 maps to 0.2 × 150^0.45 ≈
    // 1.91 s.
    const Row rows[] = {
        // formatSeconds looks at t itself, not at the rounded text.
        { formatSeconds, 0.9996f, "1000 ms" },
        { formatSeconds, 1.0f, "1.00 s" },
        { formatSeconds, 9.996f, "10.00 s" },
        { formatSeconds, 10.0f, "10.0 s" },
        { formatSeconds, 0.05f, "50 ms" },
        { formatSeconds, 0.0f, "0 ms" },
        // roundToInt: an exact half goes to the even neighbour.
        { formatSeconds, 0.0005f, "0 ms" },
        { valueText::percent, 0.125f, "12%" },
        { valueText::percent, 0.375f, "38%" },
        { valueText::tilt, 0.0199f, "Flat" },
        { valueText::tilt, -0.0199f, "Flat" },
        { valueText::tilt, 0.02f, "Bright 2%" },
        { valueText::tilt, -0.02f, "Dark 2%" },
        { valueText::tilt, -1.0f, "Dark 100%" },
        { valueText::tilt, 0.4f, "Bright 40%" },
        // A negative dB value that rounds to zero keeps its sign.
        { valueText::decibels, -0.01f, "-0.0 dB" },
        { valueText::decibels, -0.049f, "-0.0 dB" },
        { valueText::decibels, 0.0f, "0.0 dB" },
        { valueText::decibels, 6.0f, "6.0 dB" },
        // Clamped mappings.
        { valueText::decay, 1.5f, "30.0 s" },
        { valueText::decay, -0.5f, "200 ms" },
        { valueText::decay, 0.45f, "1.91 s" },
        { valueText::hiDamp, 2.0f, "18.0 kHz" },
        { valueText::lowDecay, -1.0f, "0.41x" },
        { valueText::tankRate, 7.0f, "4.00x" },
        { valueText::fxRate, -3.0f, "0.05 Hz" },
        // The duck release is not clamped.
        { valueText::duckRelease, 2.0f, "3.05 s" },
        { valueText::duckRelease, 1.0f, "1.55 s" },
        { valueText::milliseconds, 59.5f, "60 ms" },
        { valueText::hertz, 150.4f, "150 Hz" },
        { valueText::kiloHertz, 6000.0f, "6.0 kHz" },
        { valueText::kiloHertz, 14050.0f, "14.1 kHz" },
        { valueText::percent, 1.8f, "180%" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.text(row.value), row.expected) << "value " << row.value;
}

// Typing a text: shown texts, other units and bare numbers.
TEST_F(LayoutTest, TypedTextsGiveTheirValues)
{
    struct Row {
        const char* id;
        const char* text;
        float expected;
    };
    // Decay's texts run from 200 ms at 0 to 30 s at 1. The expected values here invert t = 0.2 ×
    // 150^v, so 2.45 s gives v ≈ 0.5.
    const float decayOf245 = std::log(2.45f / 0.2f) / std::log(150.0f);
    // Bare numbers are read in the unit shown, except past the top of the range, where they are
    // read as ms (decay "500" means 0.5 s). Unparsable text gives the range start. Out-of-range
    // values clamp: echo "100%" gives 0.9 and output "-30" gives -24.
    const Row rows[] = {
        { "decay", "2.45 s", decayOf245 },
        { "decay", "2.45s", decayOf245 },
        { "decay", "2.45", decayOf245 },
        { "decay", "200 ms", 0.0f },
        { "decay", "30.0 s", 1.0f },
        { "decay", "500", std::log(0.5f / 0.2f) / std::log(150.0f) }, // above 30: ms
        { "decay", "0 s", 0.0f },
        { "decay", "nonsense", 0.0f },
        { "size", "50%", 0.5f },
        { "mix", "35%", 0.35f },
        { "mix", "35", 0.35f },
        { "mix", "150%", 1.0f },
        { "predelay", "20 ms", 20.0f },
        { "predelay", "0.1 s", 100.0f },
        { "predelay", "250", 250.0f },
        { "hiDamp", "6.1 kHz", std::log(6100.0f / 1200.0f) / std::log(15.0f) },
        { "hiDamp", "6100 Hz", std::log(6100.0f / 1200.0f) / std::log(15.0f) },
        { "hiDamp", "6.1", std::log(6100.0f / 1200.0f) / std::log(15.0f) },
        { "hiDamp", "6100", std::log(6100.0f / 1200.0f) / std::log(15.0f) },
        { "lowDecay", "1.00x", 0.5f },
        { "lowDecay", "2.46x", std::log2(2.46f) / 2.6f + 0.5f },
        { "lowDecay", "0.5", std::log2(0.5f) / 2.6f + 0.5f },
        { "lowCut", "40 Hz", 40.0f },
        { "lowCut", "0.2 kHz", 200.0f },
        { "lowCut", "0.2k", 200.0f },
        { "highCut", "8k", 8000.0f },
        { "predelay", "0.1 sec", 100.0f },
        { "duckRelease", "300 msec", (0.3f - 0.05f) / 1.5f },
        { "highCut", "16.0 kHz", 16000.0f },
        { "highCut", "8", 8000.0f },
        { "highCut", "8000", 8000.0f },
        { "highCut", "8000 Hz", 8000.0f },
        { "tilt", "Flat", 0.0f },
        { "tilt", "Dark 40%", -0.4f },
        { "tilt", "Bright 2%", 0.020001f },
        { "tilt", "bright 100%", 1.0f },
        { "tilt", "-25%", -0.25f },
        { "width", "150%", 1.5f },
        { "tankMod", "80%", 0.8f },
        { "tankRate", "1.00x", 0.5f },
        { "tankRate", "4.00x", 1.0f },
        { "tankRate", "0.25x", 0.0f },
        { "fxRate", "0.38 Hz", std::log(0.38f / 0.05f) / std::log(160.0f) },
        { "fxRate", "8.00 Hz", 1.0f },
        { "echo", "45%", 0.45f },
        { "echo", "100%", 0.9f },
        { "duckRelease", "650 ms", 0.4f },
        { "duckRelease", "1.55 s", 1.0f },
        { "duckRelease", "1.2", (1.2f - 0.05f) / 1.5f },
        { "duckRelease", "300", (0.3f - 0.05f) / 1.5f }, // above 1.55: ms
        { "input", "-3.5 dB", -3.5f },
        { "input", "+6 dB", 6.0f },
        { "output", "-24.0 dB", -24.0f },
        { "output", "-30", -24.0f },
    };
    // The NaN check comes first so that a failed parse shows up as NaN rather than only as a
    // distance.
    for (const auto& row : rows) {
        SCOPED_TRACE(juce::String(row.id) + " '" + row.text + "'");
        const float value = typed(row.id, row.text);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_NEAR(value, row.expected, 2e-5f * std::max(1.0f, std::abs(row.expected)));
    }
}

// The same time reads "1000 ms" just below one second and "1.00 s" at it,
// likewise "10.00 s" and "10.0 s" at ten: typing one may show the other.
bool sameText(const juce::String& a, const juce::String& b)
{
    // Maps each switch-point spelling onto the one used at or above the switch, so a round trip
    // across it still counts as equal.
    auto canonical = [](const juce::String& s) -> juce::String {
        if (s == "1000 ms")
            return "1.00 s";
        if (s == "10.00 s")
            return "10.0 s";
        return s;
    };
    return canonical(a) == canonical(b);
}

// Typing any text a float parameter shows gives back a value that shows the
// same text.
TEST_F(LayoutTest, ShownTextsRoundTrip)
{
    // Choice and toggle parameters are skipped; 1001 evenly spaced normalised points cover each
    // float range including both ends.
    for (const auto& row : parameterTable) {
        if (row.kind != Kind::floating && row.kind != Kind::percent)
            continue;
        auto& p = param(row.id);
        for (int i = 0; i <= 1000; ++i) {
            const float normalised = (float) i / 1000.0f;
            const auto shown = p.getText(normalised, 0);
            // Goes through the normalised value exactly as a host does, so any loss in text
            // parsing or range mapping shows up here.
            const auto again = p.getText(p.getValueForText(shown), 0);
            EXPECT_TRUE(sameText(again, shown)) << row.id << " at " << normalised << ": '" << shown
                                                << "' came back as '" << again << "'";
        }
    }
}

TEST_F(LayoutTest, TimeTextsAtTheirSwitchPoints)
{
    // Both spellings of the same time must parse to the same value, or the round trip at a switch
    // point would drift.
    EXPECT_NEAR(typed("decay", "1000 ms"), typed("decay", "1.00 s"), 1e-6f);
    EXPECT_NEAR(typed("decay", "10.00 s"), typed("decay", "10.0 s"), 1e-6f);
    EXPECT_NEAR(typed("duckRelease", "1000 ms"), typed("duckRelease", "1.00 s"), 1e-6f);
    // Typed "1000 ms" for the duck release may display as either spelling, so `sameText` is used
    // instead of plain equality.
    EXPECT_TRUE(sameText(textOf("duckRelease", typed("duckRelease", "1000 ms")), "1.00 s"));
}

// Typing 2% of tilt survives the host's normalised value: it does not fall
// back to "Flat".
TEST_F(LayoutTest, TwoPercentTiltStaysOffFlat)
{
    // Tilt's range −1..1 maps to normalised (v+1)/2. A parsed 2% must still sit at or beyond the
    // 0.02 Flat threshold after that mapping, or it would read back as "Flat".
    auto& tilt = param("tilt");
    EXPECT_EQ(tilt.getText(tilt.getValueForText("Bright 2%"), 0), "Bright 2%");
    EXPECT_EQ(tilt.getText(tilt.getValueForText("Dark 2%"), 0), "Dark 2%");
    EXPECT_EQ(tilt.getText(tilt.getValueForText("Flat"), 0), "Flat");
}

// The label tables are indexed by algorithm, with ten entries each in the same order as
// `algorithms`.
TEST(Choices, Tables)
{
    EXPECT_EQ(choices::algorithms,
              juce::StringArray({ "Plate", "Hall", "Room", "Spring", "Charon", "Halo", "Mirror", "Gate", "Drift",
                                  "Dust" }));
    EXPECT_EQ(choices::algorithmBlurbs.size(), 10);
    EXPECT_EQ(choices::algorithmBlurbs[0], "Dense, bright studio plate");
    EXPECT_EQ(choices::algorithmBlurbs[5], "Shimmer: pitch-shifted tail");
    EXPECT_EQ(choices::algorithmBlurbs[9], "Granular cloud reverb");
    EXPECT_EQ(choices::fxTypes, juce::StringArray({ "Off", "Chorus", "Vibrato", "Tremolo", "Tape" }));
    EXPECT_EQ(choices::pages, juce::StringArray({ "REVERB", "CHAR", "TONE", "MOD", "DYN", "GLOBAL" }));

    const char* a[10] = { "Density", "Early", "Early", "Tension", "Bloom",
                          "Shimmer", "Swell", "Gate Time", "Wow", "Grain" };
    const char* b[10] = { "Bright", "Diffuse", "Walls", "Drip", "Diffuse",
                          "Interval", "Diffuse", "Threshold", "Age", "Density" };
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(choices::aLabels[i], a[i]) << i;
        EXPECT_STREQ(choices::bLabels[i], b[i]) << i;
    }
}

} // namespace
