#include "editor/screen.h"

#include "plugin/plugin_processor.h"

namespace oqui {

void Screen::drawGraphic(juce::Graphics&, juce::Rectangle<float>) {}

} // namespace oqui
