#pragma once

// Pixel checks shared by the widget tests.
#include "gui_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace widgets {

inline constexpr float pi = juce::MathConstants<float>::pi;

// The point at angle a (0 up, clockwise) and radius r around c.
inline juce::Point<float> polar(juce::Point<float> c, float r, float a)
{
    return { c.x + r * std::sin(a), c.y - r * std::cos(a) };
}

// The pixel that contains p.
inline juce::Point<int> pixelOf(juce::Point<float> p)
{
    return { static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)) };
}

inline juce::Point<float> centreOf(juce::Point<int> px)
{
    return { static_cast<float>(px.x) + 0.5f, static_cast<float>(px.y) + 0.5f };
}

inline juce::uint32 raw(const juce::Image& image, juce::Point<int> px)
{
    return oqtest::rawPixel(image, px.x, px.y).getInARGBMaskOrder();
}

inline juce::uint32 raw(const juce::Image& image, int x, int y) { return raw(image, { x, y }); }

// Expected stored value of fully covering layers over background.
inline juce::uint32 layered(std::initializer_list<juce::Colour> layers,
                            juce::Colour background = juce::Colours::transparentBlack)
{
    return oqtest::composite(layers, background).getInARGBMaskOrder();
}

// Saves image as seen on the panel: light inks vanish on a transparent PNG.
inline void savePngOnPanel(const juce::Image& image, const juce::String& name)
{
    oqtest::savePng(oqtest::renderWith(image.getWidth(), image.getHeight(),
                                       [&image](juce::Graphics& g) { g.drawImageAt(image, 0, 0); },
                                       juce::Colour(0xff1d2c4a)),
                    name);
}

// Position of p along the gradient axis from p1 to p2 (0 at p1, 1 at p2).
inline float along(juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p)
{
    const auto axis = p2 - p1;
    const auto d = p - p1;
    return (d.x * axis.x + d.y * axis.y) / (axis.x * axis.x + axis.y * axis.y);
}

// The colour at t of opaque stops (position, colour), interpolated per channel.
inline juce::Colour stopsAt(std::initializer_list<std::pair<float, juce::Colour>> stops, float t)
{
    const auto* lo = stops.begin();
    for (const auto* s = stops.begin(); s != stops.end(); ++s)
        if (s->first <= t)
            lo = s;
    const auto* hi = lo + 1 == stops.end() ? lo : lo + 1;
    const float f = hi == lo ? 0.0f : juce::jlimit(0.0f, 1.0f, (t - lo->first) / (hi->first - lo->first));
    const auto mix = [f](juce::uint8 a, juce::uint8 b) {
        return static_cast<juce::uint8>(juce::roundToInt(static_cast<float>(a) + f * static_cast<float>(b - a)));
    };
    return juce::Colour(mix(lo->second.getRed(), hi->second.getRed()), mix(lo->second.getGreen(), hi->second.getGreen()),
                        mix(lo->second.getBlue(), hi->second.getBlue()));
}

// Opaque colours equal within tolerance per channel (gradients are drawn
// through lookup tables, so their exact bytes are not ours to pin).
inline ::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto off = [](juce::uint8 a, juce::uint8 b) { return std::abs(static_cast<int>(a) - static_cast<int>(b)); };
    if (off(actual.getAlpha(), expected.getAlpha()) <= tolerance && off(actual.getRed(), expected.getRed()) <= tolerance
        && off(actual.getGreen(), expected.getGreen()) <= tolerance
        && off(actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not within " << tolerance << " of "
                                         << expected.toDisplayString(true);
}

} // namespace widgets
