#include "editor/key_button.h"

namespace oqui {

KeyButton::KeyButton(const juce::String& text) : juce::Button(text) {}

void KeyButton::paintButton(juce::Graphics&, bool, bool) {}

} // namespace oqui
