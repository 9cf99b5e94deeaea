#include "editor/look_and_feel.h"

namespace oqui {

void fillMetal(juce::Graphics&, const juce::Path&, juce::Rectangle<float>, float) {}

juce::Path hexagonPath(juce::Point<float>, float, float) { return {}; }

LookAndFeel::LookAndFeel() = default;

void LookAndFeel::drawRotarySlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

} // namespace oqui
