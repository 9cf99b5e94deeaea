#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The physical values the TONE, MOD and DYN pictures of the screen draw,
// each read from its raw parameter value once per paint.
namespace oqui {

struct TonePicture {
    float lowCut;  // Hz
    float highCut; // Hz
    float tilt;    // -1..1
    float dampHz;  // the damping marker

    static TonePicture read(juce::AudioProcessorValueTreeState& apvts);
};

struct ModPicture {
    int fxType;
    float fxDepth;
    float fxHz;  // the effect's LFO
    float tankW; // the tank's modulation, radians per second
    float tankMod;

    static ModPicture read(juce::AudioProcessorValueTreeState& apvts);
};

struct DynPicture {
    float compress;
    float drive;
    float thresholdDb;

    static DynPicture read(juce::AudioProcessorValueTreeState& apvts);
};

} // namespace oqui
