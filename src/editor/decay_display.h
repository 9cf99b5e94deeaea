#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// The REVERB and CHAR pictures of the screen: the reverb drawn as a decay
// envelope over a log-like time axis, from a closed-form model per
// algorithm (nothing is measured from the audio).
namespace oqui {

// The parameter values the display reads, once per paint.
struct DecaySettings {
    float decay = 0.5f;
    float predelay = 20.0f; // ms
    float size = 0.5f;
    float charA = 0.5f;
    float charB = 0.5f;
    float mix = 0.35f;
    float echo = 0.0f;
    float hiDamp = 0.6f;
    float lowDecay = 0.5f;
    float killDry = 0.0f;
    float freeze = 0.0f;

    static DecaySettings read(juce::AudioProcessorValueTreeState& apvts);
};

class DecayDisplay {
public:
    // algorithm is the "algorithm" value truncated, deliberately not limited:
    // an index outside 0..8 draws the plain envelope.
    DecayDisplay(juce::Rectangle<float> plot, int algorithm, const DecaySettings& settings);

    void draw(juce::Graphics& g, bool charPage) const;

    // Envelope level t seconds after the pre-delay for decay time Td; >= 0.
    float envelopeAt(float t, float Td) const;

    float timeToX(float t) const;
    float levelToY(float v) const;

    // Derived times in seconds.
    float decayTime() const { return T; }
    float preDelay() const { return pd; }
    float highDecayTime() const;
    float lowDecayTime() const;
    bool frozen() const { return isFrozen; }

    // Readout rows from the top: RT60, PRE, MIX on REVERB; LOW, HIGH on CHAR.
    juce::StringArray readouts(bool charPage) const;

    // How many early-reflection lines REVERB draws.
    int reflectionCount() const;
    // Grains of Dust: how many, and grain i's time (s) and level for Td and factor.
    int grainCount() const;
    juce::Point<float> grainAt(int i, float Td, float factor) const;

private:
    void drawDecayCurve(juce::Graphics& g, float Td, float level, juce::Colour colour, bool fill) const;
    void drawTimeGrid(juce::Graphics& g) const;
    void drawGrains(juce::Graphics& g, float Td, juce::Colour colour, float factor) const;
    void drawReadouts(juce::Graphics& g, const juce::StringArray& rows) const;
    void drawReverb(juce::Graphics& g) const;
    void drawChar(juce::Graphics& g) const;

    juce::Rectangle<float> plot;
    int alg;
    DecaySettings p;
    float T;      // decay time, s
    float pd;     // pre-delay, s
    float mixC;   // mix limited to 0..1
    float wet;    // wet level of the main envelope
    bool isFrozen;
};

} // namespace oqui
