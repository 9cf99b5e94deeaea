#pragma once

#include "editor/compat.h"
#include "editor/palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oqui {

// Brushed metal: a diagonal four-stop gradient over bounds, each stop's
// brightness multiplied (and limited to 1). Leaves the gradient as g's fill.
void fillMetal(juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> bounds, float brightness);

// Closed regular hexagon, vertex i at angle rotation + i * pi / 3.
juce::Path hexagonPath(juce::Point<float> centre, float radius, float rotation);

// Circles and rings of a given radius around a centre, shared by the knob
// faces and the footswitch.
juce::Rectangle<float> circleBounds(juce::Point<float> centre, float radius);
void fillCircle(juce::Graphics& g, juce::Point<float> centre, float radius);
void strokeRing(juce::Graphics& g, juce::Point<float> centre, float radius, float width);
void fillMetalCircle(juce::Graphics& g, juce::Point<float> centre, float radius, float brightness);

// Five black discs at alpha 15 around centre, of radius + spread down to
// radius + spread / 5, so the shadow darkens toward its middle.
void dropShadow(juce::Graphics& g, juce::Point<float> centre, float radius, float spread);

// A metal hexagon nut with a black outline of the given alpha.
void metalNut(juce::Graphics& g, juce::Point<float> centre, float radius, float rotation, float brightness,
              juce::uint8 outlineAlpha);

// Black and white with an exact alpha byte.
inline juce::Colour blackAt(juce::uint8 alpha) { return juce::Colours::black.withAlpha(alpha); }
inline juce::Colour whiteAt(juce::uint8 alpha) { return juce::Colours::white.withAlpha(alpha); }

// Popup-menu colours and the knob faces. A slider chooses its face through
// its properties: "steps" (tick count), "style" ("preset") and "scale"
// ("ticks" or a ring of dots).
class LookAndFeel : public juce::LookAndFeel_V4 {
public:
    LookAndFeel();
    ~LookAndFeel() override = default;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

} // namespace oqui
