#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the six pages show: their parameters by slot, the slots' captions and
// value texts, and the raw values the screen and the knobs read.
namespace oqui {

inline constexpr int numPages = 6;
inline constexpr int slotsPerPage = 4;

// The four parameter ids shown on each page, by page and slot.
inline constexpr const char* pageParams[numPages][slotsPerPage] = {
    { "decay", "size", "predelay", "mix" },
    { "charA", "charB", "hiDamp", "lowDecay" },
    { "lowCut", "highCut", "tilt", "width" },
    { "fxType", "fxDepth", "fxRate", "tankMod" },
    { "drive", "compress", "duck", "duckRelease" },
    { "tankRate", "echo", "input", "output" },
};

// A slot's caption and value text for the given algorithm; the character
// parameters speak the algorithm's own terms.
juce::String slotLabel(const juce::String& id, int algorithm, juce::AudioProcessorValueTreeState& apvts);
juce::String slotValue(const juce::String& id, int algorithm, juce::AudioProcessorValueTreeState& apvts);

// A parameter's live value in its own units; 0 when the tree has no such id.
float rawValue(juce::AudioProcessorValueTreeState& apvts, juce::StringRef id);
// The "algorithm" choice as an index 0..9 (its value truncated).
int algorithmIndex(juce::AudioProcessorValueTreeState& apvts);

} // namespace oqui
