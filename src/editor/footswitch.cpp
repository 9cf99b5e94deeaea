/*
 * Draws a stomp switch in horizontal strips: an optional caption along the bottom, then from the
 * top a label, the LED, and a metal nut holding a ridged ring and a round actuator. Mouse clicks
 * become the onPress, onRelease and onPopup callbacks. The pressed flag links the mouse handlers
 * to paint, so the actuator sinks for as long as a press lasts.
 */
#include "editor/footswitch.h"

#include "editor/compat.h"
#include "editor/look_and_feel.h"

namespace oqui {

namespace {

// The actuator's warm grey, lit white at the upper left: its middle and its
// shaded edge.
constexpr juce::uint32 actuatorMiddle = 0xffb8b4ad;
constexpr juce::uint32 actuatorShade = 0xff55524d;

// Applies map to red, green and blue alike and copies alpha through unchanged.
template <typename ChannelMap>
juce::Colour mapChannels(juce::Colour c, ChannelMap map)
{
    return juce::Colour(map(c.getRed()), map(c.getGreen()), map(c.getBlue()), c.getAlpha());
}

} // namespace

juce::Colour ledLightened(juce::Colour colour, float k)
{
    // With k = 0.4, m is about 0.714, so a channel of 100 becomes 255 - 0.714 * 155, about 144.3,
    // truncated to 144.
    const float m = 1.0f / (1.0f + k);
    return mapChannels(colour, [m](juce::uint8 c) {
        return static_cast<juce::uint8>(255.0f - m * (255.0f - static_cast<float>(c)));
    });
}

juce::Colour ledDarkened(juce::Colour colour, float k)
{
    const float m = 1.0f / (1.0f + k);
    return mapChannels(colour, [m](juce::uint8 c) { return static_cast<juce::uint8>(m * static_cast<float>(c)); });
}

Footswitch::Footswitch(const juce::String& labelText) : label(labelText) {}

void Footswitch::setLed(bool on, juce::Colour colour)
{
    if (on == ledOn && colour == ledColour)
        return;
    ledOn = on;
    ledColour = colour;
    repaint();
}

// paint reads hover through isMouseOver, so the actuator's outline only changes if entering and
// leaving repaint.
void Footswitch::mouseEnter(const juce::MouseEvent&) { repaint(); }

void Footswitch::mouseExit(const juce::MouseEvent&) { repaint(); }

void Footswitch::mouseDown(const juce::MouseEvent& e)
{
    // A popup click only calls onPopup and never sets pressed, so its own release finds pressed
    // false and fires no onRelease.
    if (e.mods.isPopupMenu()) {
        if (onPopup)
            onPopup();
        return;
    }
    // Without this, a second button going down while one is held would call onPress twice before a
    // single release.
    if (pressed)
        return;
    pressed = true;
    repaint();
    if (onPress)
        onPress();
}

void Footswitch::mouseUp(const juce::MouseEvent&)
{
    // Every release ends a press, whatever buttons or keys it carries: a
    // press released with popup modifiers (another button, or control on
    // macOS, joining in) would otherwise leave the switch latched for good.
    if (!pressed)
        return;
    pressed = false;
    repaint();
    // Only a release that ends a press set by mouseDown reaches onRelease.
    if (onRelease)
        onRelease();
}

void Footswitch::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    juce::Rectangle<float> r { 0.0f, 0.0f, w, h };
    const bool hover = isMouseOver(false);
    const bool down = pressed;

    // The caption's strip is taken from the bottom first, so the label, LED and switch share what
    // is left. Each strip is capped by the height still remaining.
    if (caption.isNotEmpty()) {
        g.setColour(col::faint);
        g.setFont(FontOptions(10.5f, juce::Font::bold));
        g.drawText(caption, r.removeFromBottom(juce::jmin(16.0f, r.getHeight())), juce::Justification::centred, true);
    }

    g.setColour(col::ink);
    g.setFont(FontOptions(12.0f, juce::Font::bold));
    g.drawText(label, r.removeFromTop(juce::jmin(18.0f, r.getHeight())), juce::Justification::centred, true);

    const auto ledStrip = r.removeFromTop(juce::jmin(16.0f, r.getHeight()));
    const juce::Point<float> L { w / 2.0f, ledStrip.getY() + ledStrip.getHeight() / 2.0f };
    if (ledOn) {
        g.setColour(ledColour.withAlpha(juce::uint8(89)));
        fillCircle(g, L, 8.5f);
    }
    const auto ledFrom = ledOn ? ledLightened(ledColour, 0.4f) : ledLightened(col::ledOff, 0.1f);
    const auto ledTo = ledOn ? ledDarkened(ledColour, 0.2f) : ledDarkened(col::ledOff, 0.25f);
    g.setGradientFill(juce::ColourGradient(ledFrom, L.translated(-4.5f, -4.5f), ledTo, L.translated(4.5f, 4.5f), false));
    fillCircle(g, L, 4.5f);
    g.setColour(blackAt(76));
    strokeRing(g, L, 4.5f, 0.8f);

    const juce::Point<float> B { w / 2.0f, r.getY() + r.getHeight() / 2.0f - 2.0f };
    // The nut's radius is half the space below the LED less 8 pixels. The ridged ring takes 72% of
    // it, and the actuator 48%, or 44% while pressed.
    const float Rn = juce::jmin(w, r.getHeight()) / 2.0f - 8.0f;
    const float Rk = 0.72f * Rn;

    dropShadow(g, B.translated(3.0f, 6.0f), Rn, 7.0f);
    metalNut(g, B, Rn, 0.0f, 1.0f, 102);

    fillMetalCircle(g, B, Rk, 0.9f);
    // Six grooves step inwards 1.6 pixels apart, each a dark line with a lighter one 0.8 pixels
    // inside it.
    for (int i = 0; i < 6; ++i) {
        const float ring = Rk - 1.6f * static_cast<float>(i);
        g.setColour(blackAt(46));
        strokeRing(g, B, ring, 0.7f);
        g.setColour(whiteAt(31));
        strokeRing(g, B, ring - 0.8f, 0.5f);
    }

    // A pressed actuator is smaller and sits a pixel lower.
    const float Ra = (down ? 0.44f : 0.48f) * Rn;
    const auto A = down ? B.translated(0.0f, 1.0f) : B;
    juce::ColourGradient actuator(juce::Colours::white, A.translated(-0.4f * Ra, -0.5f * Ra),
                                  juce::Colour(actuatorShade), A.translated(0.6f * Ra, 0.9f * Ra), true);
    actuator.addColour(0.5, juce::Colour(actuatorMiddle));
    g.setGradientFill(actuator);
    fillCircle(g, A, Ra);

    g.setColour(whiteAt(204));
    g.fillEllipse(juce::Rectangle<float>(0.55f * Ra, 0.35f * Ra).withCentre(A.translated(-0.3f * Ra, -0.45f * Ra)));

    // Hovering only darkens the actuator's outline, from alpha 89 to 128.
    g.setColour(blackAt(hover ? 128 : 89));
    strokeRing(g, A, Ra, 1.0f);
}

} // namespace oqui
