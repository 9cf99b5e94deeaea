/*
 * The colours the editor paints with, kept in one place.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours (ARGB).
namespace oqui::col {

// Inline variables, so every translation unit shares one object of each colour.
inline const juce::Colour table { 0xff070a11 };
inline const juce::Colour panel { 0xff1d2c4a };
inline const juce::Colour panelDark { 0xff121d33 };
inline const juce::Colour wall { 0xff0e1729 };
inline const juce::Colour ink { 0xffe8edf6 };
inline const juce::Colour faint { 0xff8d9bb8 };
inline const juce::Colour keyTop { 0xff34476d };
inline const juce::Colour keyBottom { 0xff1f2c47 };
inline const juce::Colour keySide { 0xff0b1220 };
inline const juce::Colour screenBg { 0xff080d17 };
inline const juce::Colour screenInk { 0xfff1e6cf };
inline const juce::Colour screenDim { 0xff6f7d93 };
inline const juce::Colour amber { 0xfff0a528 };
inline const juce::Colour teal { 0xff2bb3a3 };
inline const juce::Colour coral { 0xffe24e3a };
inline const juce::Colour green { 0xff4cd07d };
inline const juce::Colour ledOff { 0xff3a4660 };

} // namespace oqui::col
