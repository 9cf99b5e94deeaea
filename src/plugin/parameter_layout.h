#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 29 automatable parameters, in the order of the processor's parameter
// tree.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Shared time text: "650 ms" below one second, "2.45 s" below ten, "12.5 s"
// from ten on. The branch looks at t itself, so 0.9996 reads "1000 ms".
juce::String formatSeconds(float seconds);

// Value texts, from a value in parameter units. Pure; any thread.
namespace valueText {
juce::String percent(float v);      // the percent parameters, width and echo
juce::String decay(float v);        // 0..1 -> 0.2 s .. 30 s
juce::String milliseconds(float v); // predelay
juce::String hertz(float v);        // lowCut
juce::String hiDamp(float v);       // 0..1 -> 1.2 kHz .. 18.0 kHz
juce::String lowDecay(float v);     // 0..1 -> 0.41x .. 2.46x
juce::String kiloHertz(float v);    // highCut
juce::String tilt(float v);         // "Flat", "Dark 40%", "Bright 40%"
juce::String tankRate(float v);     // 0..1 -> 0.25x .. 4.00x
juce::String fxRate(float v);       // 0..1 -> 0.05 Hz .. 8.00 Hz
juce::String duckRelease(float v);  // 0..1 -> 50 ms .. 1.55 s
juce::String decibels(float v);     // input, output
} // namespace valueText

// The inverses: what a user types (a shown text, or a number with or
// without its unit) back to a value in parameter units. Without them a
// host's typed "2.45 s" would be read as decay 2.45 (that is 30 s) and
// "50%" as mix 50 (100%). Never returns NaN; the parameter's range limits
// the result.
namespace valueParse {
float percent(const juce::String& text);
float decay(const juce::String& text);
float milliseconds(const juce::String& text);
float hertz(const juce::String& text);
float hiDamp(const juce::String& text);
float lowDecay(const juce::String& text);
float kiloHertz(const juce::String& text);
float tilt(const juce::String& text);
float tankRate(const juce::String& text);
float fxRate(const juce::String& text);
float duckRelease(const juce::String& text);
float decibels(const juce::String& text);
} // namespace valueParse
