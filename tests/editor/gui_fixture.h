#pragma once

// Shared by the editor tests: components painted into software images, and
// the pixels read back.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>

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

// The stored (premultiplied) pixel that painting the given colours, first to
// last, over background leaves where each layer covers the pixel fully.
juce::PixelARGB composite(std::initializer_list<juce::Colour> layers,
                          juce::Colour background = juce::Colours::transparentBlack);

// A mouse event at pos (c's coordinates) from the main mouse source, for
// calling c's handlers directly. The modifiers carry the buttons.
juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods);

// Counts a component's repaint requests as they are made, with no display
// involved: installed as the component's cached image, which every repaint
// of a visible component invalidates. While installed, painting the
// component draws nothing.
class RepaintCounter : public juce::CachedComponentImage {
public:
    int count = 0;

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override;
    void releaseResources() override {}
};

// Gives c a window of its own while this lives, a headless one that shows
// nothing, so that mouse input can run through the main mouse source as a
// user's would: hover, presses and drags, with isMouseOver and
// isMouseButtonDown answering accordingly. c must not have a parent.
// isMouseOver also reads the display's live pointer, which mouse() moves
// and which tests running in parallel on the same display share: check it
// before and after anything that depends on hover.
class OnDesktop {
public:
    explicit OnDesktop(juce::Component& c);
    ~OnDesktop();

    // The main mouse at pos (c's coordinates) with these buttons held: a
    // move, press, drag or release, depending on the buttons held before.
    // Events are 1 s apart, so no two presses make a double click.
    void mouse(juce::Point<float> pos, juce::ModifierKeys buttons = {});

private:
    class Stage;
    std::unique_ptr<Stage> stage;
    juce::Component& component;
    juce::int64 time;
};

// Installs a counter (owned by c from then on, starting at 0) and returns it.
// c.setCachedComponentImage(nullptr) removes and deletes it.
RepaintCounter& countRepaints(juce::Component& c);

} // namespace oqtest
