#pragma once

#include "editor/palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace oqui {

// The ends of the LED's gradient: red, green and blue moved toward white
// (lightened) or toward black (darkened) by the factor 1 / (1 + k),
// truncated; alpha kept.
juce::Colour ledLightened(juce::Colour colour, float k);
juce::Colour ledDarkened(juce::Colour colour, float k);

// A stomp switch: reports presses and shows the LED it is told to show.
class Footswitch : public juce::Component {
public:
    explicit Footswitch(const juce::String& label);
    ~Footswitch() override = default;

    // Repaints only when the flag or the colour changes.
    void setLed(bool on, juce::Colour colour);

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::String label;
    juce::String caption;
    bool ledOn = false;
    juce::Colour ledColour = col::coral;
    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onPopup;
    bool pressed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Footswitch)
};

} // namespace oqui
