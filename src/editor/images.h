#pragma once

#include <juce_graphics/juce_graphics.h>

// The two computed pictures of the panel: the planet of the logo and the
// grain laid over the front plate. Both come out the same on every run.
namespace oqui {

// The 120 x 120 shaded planet, transparent outside its rim.
juce::Image makePlanet();

// Faint black and white specks over a transparent image of the given size;
// a null image when the size is empty.
juce::Image makeGrain(int width, int height);

// k octaves of value noise, 0 .. 1 - 2^-k.
float fbm(float x, float y, int octaves) noexcept;

// Cubic step from e0 to e1; e1 < e0 makes a falling step.
float smoothstep(float e0, float e1, float x) noexcept;

// a blended towards b by t, with t limited to 0..1.
juce::Colour mixColour(juce::Colour a, juce::Colour b, float t) noexcept;

} // namespace oqui
