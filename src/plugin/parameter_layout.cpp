/*
 * Builds the plugin's parameter tree together with the text each float parameter shows and reads
 * back. The valueText functions turn a value in parameter units into display text, passing
 * curve-mapped controls through the engine's own curves. The valueParse functions reverse this:
 * read() splits a typed text into number and unit, and seconds() or hertzFromKiloText() pick the
 * unit for a bare number. createParameterLayout pairs each text function with its parser in
 * makeFloat and adds the parameters in a fixed order, which the processor's id table and the
 * factory preset fields follow.
 */
#include "plugin/parameter_layout.h"

#include "plugin/choices.h"

#include "engine/curves.h"

#include <cmath>

namespace {

// The texts show the engine's own curves, clamp included.
namespace curves = oq::curves;

// Rounds to the nearest integer rather than truncating, so 0.347 as a percent reads "35", not
// "34".
juce::String roundedInt(float v)
{
    return juce::String(juce::roundToInt(v));
}

// A typed text as its leading number and the unit after it, lower case and
// without spaces ("2.45 s" -> 2.45, "s"; "16.0 kHz" -> 16, "khz").
struct Typed {
    float number;
    juce::String unit;
};

// A text with no leading number reads as 0, so an empty or nonsense entry moves the parameter to
// the value that 0 maps to.
Typed read(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    return { t.getFloatValue(), t.removeCharacters(" \t").trimCharactersAtStart("0123456789.+-e") };
}

// A bare number is read in the larger unit, unless it lies above the top of
// the range in that unit: then it can only mean the smaller one ("500" on a
// 0.2..30 s control is 500 ms, "8000" on a 1..20 kHz control is 8 kHz).
float seconds(const juce::String& text, float longestSeconds)
{
    const auto typed = read(text);
    // A bare number up to the top stays in seconds: "20" on decay (top 30) is 20 s, but on duck
    // release (top 1.55) the same "20" becomes 20 ms.
    if (typed.unit.startsWith("m") || (typed.unit.isEmpty() && typed.number > longestSeconds))
        return typed.number * 0.001f;
    return typed.number;
}

float hertzFromKiloText(const juce::String& text, float highestKiloHertz)
{
    const auto typed = read(text);
    // A unit starting with "h" is plain hertz; "k", any other unit and a bare number within range
    // are kilohertz. For example, "16 khz" and "16" both give 16000, while "8000" exceeds 20 and
    // stays 8000 Hz.
    if (typed.unit.startsWith("h") || (typed.unit.isEmpty() && typed.number > highestKiloHertz))
        return typed.number;
    return typed.number * 1000.0f;
}

} // namespace

juce::String formatSeconds(float t)
{
    if (t < 1.0f)
        return roundedInt(t * 1000.0f) + " ms";
    return juce::String(t, t < 10.0f ? 2 : 1) + " s";
}

namespace valueText {

// Shared by width (0..2) and echo (0..0.9), so width 2.0 reads "200%".
juce::String percent(float v) { return roundedInt(v * 100.0f) + "%"; }

// The stored value is 0..1; only the text is in seconds.
juce::String decay(float v) { return formatSeconds(curves::decaySeconds(v)); }

juce::String milliseconds(float v) { return roundedInt(v) + " ms"; }

juce::String hertz(float v) { return roundedInt(v) + " Hz"; }

// One decimal in kHz: a curve result of 5640 Hz reads "5.6 kHz".
juce::String hiDamp(float v) { return juce::String(curves::dampHz(v) / 1000.0f, 1) + " kHz"; }

juce::String lowDecay(float v) { return juce::String(curves::lowMult(v), 2) + "x"; }

juce::String kiloHertz(float v) { return juce::String(v / 1000.0f, 1) + " kHz"; }

juce::String tilt(float v)
{
    // Anything within 0.02 of zero shows as "Flat": -0.015 reads "Flat", but 0.02 reads "Bright
    // 2%".
    if (std::abs(v) < 0.02f)
        return "Flat";
    // The sign picks the word and the magnitude gives the percent: -0.4 reads "Dark 40%".
    return juce::String(v < 0.0f ? "Dark " : "Bright ") + roundedInt(std::abs(v) * 100.0f) + "%";
}

juce::String tankRate(float v) { return juce::String(curves::modRate(v), 2) + "x"; }

juce::String fxRate(float v) { return juce::String(curves::fxRateHz(v), 2) + " Hz"; }

juce::String duckRelease(float v) { return formatSeconds(curves::duckReleaseSeconds(v)); }

juce::String decibels(float v) { return juce::String(v, 1) + " dB"; }

} // namespace valueText

namespace valueParse {

// The unit is ignored, so "50%" and "50" both give 0.5, and "150" on width gives 1.5.
float percent(const juce::String& text) { return read(text).number / 100.0f; }

// The seconds are found first with a 30 s top, then mapped back through the decay curve to 0..1.
float decay(const juce::String& text) { return curves::decayFromSeconds(seconds(text, 30.0f)); }

float milliseconds(const juce::String& text)
{
    const auto typed = read(text);
    // Any unit starting with "s" means seconds: "0.2 s" gives 200 ms; "ms" and bare numbers stay
    // in milliseconds.
    return typed.unit.startsWith("s") ? typed.number * 1000.0f : typed.number;
}

float hertz(const juce::String& text)
{
    const auto typed = read(text);
    // "1.5k" or "1.5 kHz" gives 1500; other units are taken as hertz.
    return typed.unit.startsWith("k") ? typed.number * 1000.0f : typed.number;
}

// Uses 18 as the top in kHz, the highest damping frequency.
float hiDamp(const juce::String& text) { return curves::hiDampFromHz(hertzFromKiloText(text, 18.0f)); }

float lowDecay(const juce::String& text) { return curves::lowDecayFromMult(read(text).number); }

float kiloHertz(const juce::String& text) { return hertzFromKiloText(text, 20.0f); }

float tilt(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    float v = 0.0f;
    if (t.startsWith("flat"))
        return 0.0f;
    // The word is cut off and only the magnitude is used, so "dark 40%" and "dark -40" both give
    // -0.4. A bare number keeps its sign: "-25" gives -0.25.
    if (t.startsWith("dark"))
        v = -std::abs(t.substring(4).getFloatValue()) / 100.0f;
    else if (t.startsWith("bright"))
        v = std::abs(t.substring(6).getFloatValue()) / 100.0f;
    else
        v = t.getFloatValue() / 100.0f;
    // 2% sits on the "Flat" threshold and would come back from the host's
    // normalised value a hair below it; keep it just above.
    if (std::abs(v) >= 0.02f && std::abs(v) < 0.020001f)
        v = std::copysign(0.020001f, v);
    return v;
}

float tankRate(const juce::String& text) { return curves::tankRateFromMult(read(text).number); }

float fxRate(const juce::String& text) { return curves::fxRateFromHz(read(text).number); }

// 1.55 is the top of the release range in seconds, so bare numbers above it are treated as
// milliseconds.
float duckRelease(const juce::String& text) { return curves::duckReleaseFromSeconds(seconds(text, 1.55f)); }

// Any unit is ignored: "-3.5 dB" gives -3.5.
float decibels(const juce::String& text) { return read(text).number; }

} // namespace valueParse

// Every id carries version 1. The order of the add() call is the tree order, which rawIds in the
// processor and the FactoryPreset fields must match index for index.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using ToText = juce::String (*)(float);
    using FromText = float (*)(const juce::String&);

    // The wrapper drops the host's maximum-length argument; texts are never shortened.
    auto makeFloat = [](const char* id, const juce::String& name, Range range, float defaultValue,
                        ToText toText, FromText fromText) {
        return std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID { id, 1 }, name, range, defaultValue,
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction([toText](float v, int) { return toText(v); })
                .withValueFromStringFunction(fromText));
    };

    auto makePercent = [&makeFloat](const char* id, const juce::String& name, float defaultValue) {
        return makeFloat(id, name, Range(0.0f, 1.0f), defaultValue, valueText::percent, valueParse::percent);
    };

    // The skew puts the centre value at the control's midpoint: predelay shows 60 ms halfway along
    // its 0..500 ms travel.
    auto centred = [](float start, float end, float centre) {
        Range range(start, end);
        range.setSkewForCentre(centre);
        return range;
    };

    auto makeChoice = [](const char* id, const juce::String& name, const juce::StringArray& names, int defaultIndex) {
        return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, names, defaultIndex);
    };

    auto makeSwitch = [](const char* id, const juce::String& name, bool defaultValue) {
        return std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 1 }, name, defaultValue);
    };

    // For curve-mapped controls the stored value stays 0..1, and only the curve in their text
    // turns it into seconds, hertz or a multiplier.
    const Range unit(0.0f, 1.0f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Default index 1 selects "Hall". Input and output step in 0.1 dB, and echo stops at 0.9.
    layout.add(makeChoice("algorithm", "Algorithm", choices::algorithms, 1),
               makeFloat("decay", "Decay", unit, 0.5f, valueText::decay, valueParse::decay),
               makePercent("size", "Size", 0.5f),
               makeFloat("predelay", "Pre-Delay", centred(0.0f, 500.0f, 60.0f), 20.0f, valueText::milliseconds,
                         valueParse::milliseconds),
               makePercent("mix", "Mix", 0.35f),
               makePercent("charA", "Character A", 0.5f),
               makePercent("charB", "Character B", 0.5f),
               makeFloat("hiDamp", "Hi Damp", unit, 0.6f, valueText::hiDamp, valueParse::hiDamp),
               makeFloat("lowDecay", "Low Decay", unit, 0.5f, valueText::lowDecay, valueParse::lowDecay),
               makeFloat("lowCut", "Low Cut", centred(20.0f, 1000.0f, 150.0f), 40.0f, valueText::hertz,
                         valueParse::hertz),
               makeFloat("highCut", "High Cut", centred(1000.0f, 20000.0f, 6000.0f), 16000.0f, valueText::kiloHertz,
                         valueParse::kiloHertz),
               makeFloat("tilt", "Tilt", Range(-1.0f, 1.0f), 0.0f, valueText::tilt, valueParse::tilt),
               makeFloat("width", "Width", Range(0.0f, 2.0f), 1.0f, valueText::percent, valueParse::percent),
               makePercent("tankMod", "Tank Mod", 0.3f),
               makeFloat("tankRate", "Tank Rate", unit, 0.5f, valueText::tankRate, valueParse::tankRate),
               makeChoice("fxType", "FX Type", choices::fxTypes, 0),
               makePercent("fxDepth", "FX Depth", 0.3f),
               makeFloat("fxRate", "FX Rate", unit, 0.4f, valueText::fxRate, valueParse::fxRate),
               makeFloat("echo", "Echo", Range(0.0f, 0.9f), 0.0f, valueText::percent, valueParse::percent),
               makePercent("drive", "Drive", 0.0f),
               makePercent("compress", "Compress", 0.0f),
               makePercent("duck", "Ducking", 0.0f),
               makeFloat("duckRelease", "Duck Release", unit, 0.4f, valueText::duckRelease, valueParse::duckRelease),
               makeFloat("input", "Input", Range(-12.0f, 12.0f, 0.1f), 0.0f, valueText::decibels,
                         valueParse::decibels),
               makeFloat("output", "Output", Range(-24.0f, 12.0f, 0.1f), 0.0f, valueText::decibels,
                         valueParse::decibels),
               makeSwitch("freeze", "Freeze", false),
               makeSwitch("killDry", "Kill Dry", false),
               makeSwitch("bypass", "Bypass", false),
               makeSwitch("trails", "Bypass Trails", true));
    return layout;
}
