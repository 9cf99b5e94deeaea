/*
 * Gives one row per parameter: its id, display name, kind, normalisable range, default and the
 * texts a host shows at normalised 0, at the default and at 1. Row order has to match the
 * processor's tree order, because tests index the tree and the live values by row position. Many
 * float parameters have a 0..1 range and carry their unit only in their text, for example decay
 * running from "200 ms" to "30.0 s".
 */
#pragma once

// The 29 parameters as a user and a host see them, in tree order. Shared by
// the layout test and the VST3 host test.

enum class Kind { choice, floating, percent, toggle };

// Interval 0 means continuous, 1 steps choices and toggles, and 0.1 steps the dB gains; skew 1 is
// linear.
struct ParameterRow {
    const char* id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float interval;
    float skew;
    float defaultValue;   // in parameter units
    const char* textAtStart;
    const char* textAtDefault;
    const char* textAtEnd;
};

// Each skew puts its commented centre at normalised 0.5, as `SkewsComeFromTheirCentres` checks.
inline constexpr float predelaySkew = 0.32691556f; // centre 60 ms
inline constexpr float lowCutSkew = 0.34313908f;   // centre 150 Hz
inline constexpr float highCutSkew = 0.519211f;    // centre 6000 Hz

// Worked defaults: decay 0.5 gives 0.2 × 150^0.5 ≈ 2.449, shown as "2.45 s". hiDamp 0.6 gives 1200
// × 15^0.6 ≈ 6094 Hz, shown as "6.1 kHz". lowDecay 0 gives 2^−1.3 ≈ 0.41x. duckRelease 0.4 gives
// 0.05 + 1.5 × 0.4 = 0.65 s, shown as "650 ms".
inline constexpr ParameterRow parameterTable[] = {
    { "algorithm", "Algorithm", Kind::choice, 0, 9, 1, 1, 1, "Plate", "Hall", "Dust" },
    { "decay", "Decay", Kind::floating, 0, 1, 0, 1, 0.5f, "200 ms", "2.45 s", "30.0 s" },
    { "size", "Size", Kind::percent, 0, 1, 0, 1, 0.5f, "0%", "50%", "100%" },
    { "predelay", "Pre-Delay", Kind::floating, 0, 500, 0, predelaySkew, 20, "0 ms", "20 ms", "500 ms" },
    { "mix", "Mix", Kind::percent, 0, 1, 0, 1, 0.35f, "0%", "35%", "100%" },
    { "charA", "Character A", Kind::percent, 0, 1, 0, 1, 0.5f, "0%", "50%", "100%" },
    { "charB", "Character B", Kind::percent, 0, 1, 0, 1, 0.5f, "0%", "50%", "100%" },
    { "hiDamp", "Hi Damp", Kind::floating, 0, 1, 0, 1, 0.6f, "1.2 kHz", "6.1 kHz", "18.0 kHz" },
    { "lowDecay", "Low Decay", Kind::floating, 0, 1, 0, 1, 0.5f, "0.41x", "1.00x", "2.46x" },
    { "lowCut", "Low Cut", Kind::floating, 20, 1000, 0, lowCutSkew, 40, "20 Hz", "40 Hz", "1000 Hz" },
    { "highCut", "High Cut", Kind::floating, 1000, 20000, 0, highCutSkew, 16000, "1.0 kHz", "16.0 kHz", "20.0 kHz" },
    { "tilt", "Tilt", Kind::floating, -1, 1, 0, 1, 0, "Dark 100%", "Flat", "Bright 100%" },
    { "width", "Width", Kind::floating, 0, 2, 0, 1, 1, "0%", "100%", "200%" },
    { "tankMod", "Tank Mod", Kind::percent, 0, 1, 0, 1, 0.3f, "0%", "30%", "100%" },
    { "tankRate", "Tank Rate", Kind::floating, 0, 1, 0, 1, 0.5f, "0.25x", "1.00x", "4.00x" },
    { "fxType", "FX Type", Kind::choice, 0, 4, 1, 1, 0, "Off", "Off", "Tape" },
    { "fxDepth", "FX Depth", Kind::percent, 0, 1, 0, 1, 0.3f, "0%", "30%", "100%" },
    { "fxRate", "FX Rate", Kind::floating, 0, 1, 0, 1, 0.4f, "0.05 Hz", "0.38 Hz", "8.00 Hz" },
    { "echo", "Echo", Kind::floating, 0, 0.9f, 0, 1, 0, "0%", "0%", "90%" },
    { "drive", "Drive", Kind::percent, 0, 1, 0, 1, 0, "0%", "0%", "100%" },
    { "compress", "Compress", Kind::percent, 0, 1, 0, 1, 0, "0%", "0%", "100%" },
    { "duck", "Ducking", Kind::percent, 0, 1, 0, 1, 0, "0%", "0%", "100%" },
    { "duckRelease", "Duck Release", Kind::floating, 0, 1, 0, 1, 0.4f, "50 ms", "650 ms", "1.55 s" },
    { "input", "Input", Kind::floating, -12, 12, 0.1f, 1, 0, "-12.0 dB", "0.0 dB", "12.0 dB" },
    { "output", "Output", Kind::floating, -24, 12, 0.1f, 1, 0, "-24.0 dB", "0.0 dB", "12.0 dB" },
    { "freeze", "Freeze", Kind::toggle, 0, 1, 1, 1, 0, "Off", "Off", "On" },
    { "killDry", "Kill Dry", Kind::toggle, 0, 1, 1, 1, 0, "Off", "Off", "On" },
    { "bypass", "Bypass", Kind::toggle, 0, 1, 1, 1, 0, "Off", "Off", "On" },
    { "trails", "Bypass Trails", Kind::toggle, 0, 1, 1, 1, 1, "Off", "On", "On" },
};

// The count is derived from the array, so adding a row updates every loop bound that uses it.
inline constexpr int parameterCount = sizeof(parameterTable) / sizeof(parameterTable[0]);
