#include "editor/footswitch.h"

namespace oqui {

Footswitch::Footswitch(const juce::String& labelText) : label(labelText) {}

void Footswitch::setLed(bool, juce::Colour) {}
void Footswitch::mouseEnter(const juce::MouseEvent&) {}
void Footswitch::mouseExit(const juce::MouseEvent&) {}
void Footswitch::mouseDown(const juce::MouseEvent&) {}
void Footswitch::mouseUp(const juce::MouseEvent&) {}
void Footswitch::paint(juce::Graphics&) {}

} // namespace oqui
