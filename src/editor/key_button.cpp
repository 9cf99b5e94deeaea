/*
 * Paints a key cap over a fixed shadow and side. An amber LED sits at the cap's left when lit is
 * set, with the button text to its right. A down press moves only the cap.
 */
#include "editor/key_button.h"

#include "editor/compat.h"
#include "editor/look_and_feel.h"
#include "editor/palette.h"

namespace oqui {

KeyButton::KeyButton(const juce::String& text) : juce::Button(text) {}

void KeyButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float corner = 6.0f;
    // Four pixels of width and six of height are held back so that the shadow at (3, 7) and the
    // side at (2, 6) still fit inside the component.
    const float W = static_cast<float>(juce::jmax(0, getWidth() - 4));
    const float H = static_cast<float>(juce::jmax(0, getHeight() - 6));
    // A pressed cap sinks by two pixels; shadow and side stay put.
    const float top = shouldDrawButtonAsDown ? 5.0f : 3.0f;
    const juce::Rectangle<float> cap { 2.0f, top, W, H };

    g.setColour(blackAt(56));
    g.fillRoundedRectangle({ 3.0f, 7.0f, W, H }, corner);
    g.setColour(col::keySide);
    // The side shows as a strip below the cap: three pixels while up and one while down, since the
    // cap's bottom is top + H and the side's is 6 + H.
    g.fillRoundedRectangle({ 2.0f, 6.0f, W, H }, corner);

    g.setGradientFill(juce::ColourGradient(col::keyTop, 2.0f, top, col::keyBottom, 2.0f, top + H, false));
    g.fillRoundedRectangle(cap, corner);

    g.setColour(whiteAt(56));
    g.drawLine(7.0f, top + 1.0f, W - 3.0f, top + 1.0f, 1.0f);

    g.setColour(blackAt(140));
    g.drawRoundedRectangle(cap, corner, 1.0f);

    if (shouldDrawButtonAsHighlighted) {
        g.setColour(whiteAt(20));
        g.fillRoundedRectangle(cap, corner);
    }

    // The LED sits 13 pixels in, and the text rectangle starts at 19, clear of its 3.5 pixel dot.
    const juce::Point<float> led { 13.0f, top + H / 2.0f };
    if (lit) {
        g.setColour(col::amber.withAlpha(juce::uint8(89)));
        fillCircle(g, led, 6.5f);
    }
    g.setColour(lit ? col::amber : col::ledOff);
    fillCircle(g, led, 3.5f);

    g.setColour(col::ink);
    g.setFont(FontOptions(11.0f, juce::Font::bold));
    g.drawText(getButtonText(), juce::Rectangle<float>(19.0f, top, juce::jmax(0.0f, W - 19.0f), H),
               juce::Justification::centred, true);
}

} // namespace oqui
