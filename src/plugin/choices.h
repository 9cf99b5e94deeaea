#pragma once

#include <juce_core/juce_core.h>

// Name tables shared by the processor and the editor. The order of each
// table is an index: the algorithm tables follow the "algorithm" value and
// the engine's algorithm order, fxTypes the "fxType" value, pages the
// editor's page numbers. Inline variables: one instance in the program,
// built during static initialisation before any processor or editor.
namespace choices {

inline const juce::StringArray algorithms { "Plate", "Hall", "Room", "Spring", "Charon",
                                            "Halo", "Mirror", "Gate", "Drift", "Dust" };

inline const juce::StringArray algorithmBlurbs {
    "Dense, bright studio plate",
    "Concert hall with early reflections",
    "Small to mid room, strong walls",
    "Dispersive spring tank",
    "Vast dark cathedral that blooms",
    "Shimmer: pitch-shifted tail",
    "Reverse reverb swells",
    "Gated drum reverb",
    "Wobbly tape-worn space",
    "Granular cloud reverb",
};

inline const juce::StringArray fxTypes { "Off", "Chorus", "Vibrato", "Tremolo", "Tape" };

inline const juce::StringArray pages { "REVERB", "CHAR", "TONE", "MOD", "DYN", "GLOBAL" };

// Captions shown in place of "Character A" and "Character B" per algorithm.
inline constexpr const char* aLabels[10] = { "Density", "Early", "Early", "Tension", "Bloom",
                                             "Shimmer", "Swell", "Gate Time", "Wow", "Grain" };

inline constexpr const char* bLabels[10] = { "Bright", "Diffuse", "Walls", "Drip", "Diffuse",
                                             "Interval", "Diffuse", "Threshold", "Age", "Density" };

} // namespace choices
