#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oqui {

// A key cap with an LED at its left end. The owner sets lit and repaints.
class KeyButton : public juce::Button {
public:
    explicit KeyButton(const juce::String& text);
    ~KeyButton() override = default;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool lit = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyButton)
};

} // namespace oqui
