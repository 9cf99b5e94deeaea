#pragma once

// Shared by the graphics tests: exact composites, raw parameter writes and
// small pixel searches.
#include "gui_fixture.h"

#include "editor/compat.h"
#include "plugin/plugin_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace gfx {

// Writes a parameter's raw value directly, so tests can use exact values
// (and values no normalised round trip would give back).
inline void setRaw(OrvikProcessor& proc, const char* id, float value)
{
    auto* raw = proc.apvts.getRawParameterValue(id);
    ASSERT_NE(raw, nullptr) << id;
    raw->store(value);
}

// The stored (premultiplied) pixel after a fully covered fill of src over
// dest, with the renderer's own blend.
inline juce::PixelARGB over(juce::PixelARGB dest, juce::Colour src)
{
    dest.blend(src.getPixelARGB());
    return dest;
}

inline juce::PixelARGB over(juce::Colour dest, juce::Colour src) { return over(dest.getPixelARGB(), src); }

// A premultiplied image pixel drawn unscaled over dest.
inline juce::PixelARGB overPixel(juce::PixelARGB dest, juce::PixelARGB src)
{
    dest.blend(src);
    return dest;
}

inline std::string hex(juce::PixelARGB p)
{
    return juce::String::toHexString(static_cast<juce::int64>((juce::uint32(p.getAlpha()) << 24)
                                                              | (juce::uint32(p.getRed()) << 16)
                                                              | (juce::uint32(p.getGreen()) << 8) | p.getBlue()))
        .paddedLeft('0', 8)
        .toStdString();
}

// The stored pixel holding the point (x, y), as "aarrggbb".
template <typename X, typename Y>
std::string at(const juce::Image& image, X x, Y y)
{
    return hex(oqtest::rawPixel(image, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
}

// Colour distance per channel (premultiplied bytes).
inline int distance(juce::PixelARGB a, juce::PixelARGB b)
{
    return std::max({ std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                      std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()) });
}

// Mean row of the pixels in column x (rows y0..y1) that pass the test;
// nullopt when none does.
inline std::optional<float> centroidY(const juce::Image& image, int x, int y0, int y1,
                                      const std::function<bool(juce::PixelARGB)>& test)
{
    double sum = 0.0;
    int count = 0;
    for (int y = std::max(0, y0); y <= std::min(image.getHeight() - 1, y1); ++y)
        if (test(oqtest::rawPixel(image, x, y))) {
            sum += y + 0.5;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return static_cast<float>(sum / count);
}

// True for pixels close to colour c (opaque fills and their cores).
inline std::function<bool(juce::PixelARGB)> near(juce::Colour c, int tolerance = 40)
{
    const auto target = c.getPixelARGB();
    return [target, tolerance](juce::PixelARGB p) { return distance(p, target) <= tolerance; };
}

// Draws text as the pictures do (bold font, ellipsis) into an image of the
// same size over the same background, for an exact comparison of a text box.
inline juce::Image textReference(int width, int height, juce::Colour background, const juce::String& text,
                                 juce::Rectangle<float> box, juce::Justification justification, float fontHeight,
                                 juce::Colour colour, int style = juce::Font::bold)
{
    return oqtest::renderWith(
        width, height,
        [&](juce::Graphics& g) {
            g.setColour(colour);
            g.setFont(oqui::FontOptions(fontHeight, style));
            g.drawText(text, box, justification, true);
        },
        background);
}

// Number of pixels inside box that differ between the two images, skipping
// the given columns (lines drawn under the text).
inline int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box,
                           std::initializer_list<int> skipColumns = {})
{
    int count = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x) {
            if (std::find(skipColumns.begin(), skipColumns.end(), x) != skipColumns.end())
                continue;
            if (distance(oqtest::rawPixel(a, x, y), oqtest::rawPixel(b, x, y)) != 0)
                ++count;
        }
    return count;
}

// Number of pixels in box that carry any ink (differ from background).
inline int inkPixels(const juce::Image& image, juce::Rectangle<int> box, juce::Colour background)
{
    int count = 0;
    const auto bg = background.getPixelARGB();
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (distance(oqtest::rawPixel(image, x, y), bg) != 0)
                ++count;
    return count;
}

} // namespace gfx
