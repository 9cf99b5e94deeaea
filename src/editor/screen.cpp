#include "editor/screen.h"

#include "plugin/plugin_processor.h"

namespace oqui {

Screen::Screen(OrvikProcessor& processor) : proc(&processor) {}

Screen::~Screen() = default;

void Screen::showMessage(const juce::String& text) { message = text; }
void Screen::paint(juce::Graphics&) {}
void Screen::mouseUp(const juce::MouseEvent&) {}
void Screen::drawLoop(juce::Graphics&, juce::Rectangle<float>) {}

} // namespace oqui
