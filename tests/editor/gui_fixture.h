#pragma once

// Shared by the editor tests: components painted into software images, and
// the pixels read back.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace oqtest {

// Paints c (and its children) at its current size into a cleared ARGB
// software image, or into one filled with background when it is given.
juce::Image render(juce::Component& c, juce::Colour background = juce::Colours::transparentBlack);

// Runs paint(g) on a cleared ARGB software image of the given size.
juce::Image renderWith(int width, int height, const std::function<void(juce::Graphics&)>& paint,
                       juce::Colour background = juce::Colours::transparentBlack);

// The pixel as stored (premultiplied ARGB), so exact bytes can be compared.
juce::PixelARGB rawPixel(const juce::Image& image, int x, int y);

// The pixel as a colour (unpremultiplied).
juce::Colour pixel(const juce::Image& image, int x, int y);

// Writes image as <build tree>/tests/editor/artefacts/<name>.png.
void savePng(const juce::Image& image, const juce::String& name);

} // namespace oqtest
