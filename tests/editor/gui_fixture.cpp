/*
 * Renders components or paint callbacks into software ARGB images, reads their pixels back and
 * writes PNG artefacts for inspection. It also builds mouse events for calling handlers directly,
 * and drives real mouse input through OnDesktop. OnDesktop parents the component in a Stage whose
 * HeadlessPeer stands in for a native window, and mouse() feeds each event to that peer stamped 1
 * s after the last. countRepaints hands a RepaintCounter to the component as its cached image, so
 * each invalidation of the component increments count. An OnDesktop must be constructed before
 * mouse() is called, and its destructor moves the pointer off the window before taking the window
 * down.
 */
#include "gui_fixture.h"

#include <gtest/gtest.h>

namespace oqtest {

// Each side is held to at least 1 pixel, so a component whose width or height is still 0 gets a 1
// by 1 image instead of an empty one.
juce::Image renderWith(int width, int height, const std::function<void(juce::Graphics&)>& paint,
                       juce::Colour background)
{
    // The true argument clears the new image to transparent black, which is the whole background
    // when the caller passes a transparent colour.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, width), juce::jmax(1, height), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    // Any background with some alpha is filled over the cleared image first, so paint(g) draws on
    // top of it.
    if (!background.isTransparent())
        g.fillAll(background);
    paint(g);
    return image;
}

juce::Image render(juce::Component& c, juce::Colour background)
{
    // ignoreAlphaLevel is true, so the component's own alpha setting does not fade the result;
    // children are painted too.
    return renderWith(c.getWidth(), c.getHeight(), [&c](juce::Graphics& g) { c.paintEntireComponent(g, true); },
                      background);
}

juce::PixelARGB rawPixel(const juce::Image& image, int x, int y)
{
    // The reinterpret_cast assumes a 32-bit ARGB image such as renderWith makes, so the value
    // returned holds the premultiplied bytes exactly as stored.
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
}

juce::Colour pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

void savePng(const juce::Image& image, const juce::String& name)
{
    // FileOutputStream appends to an existing file, so the old artefact is deleted first;
    // otherwise a rerun would leave a stale image followed by the new one.
    const juce::File file = juce::File(OQ_ARTEFACT_DIR).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    // A failed write is a non-fatal gtest failure, so the test still goes on to its own checks.
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}

// Each layer is blended source-over onto the running result in list order, starting from
// background; e.g. an opaque layer over anything leaves exactly that layer's premultiplied bytes.
juce::PixelARGB composite(std::initializer_list<juce::Colour> layers, juce::Colour background)
{
    juce::PixelARGB result = background.getPixelARGB();
    for (const auto& layer : layers)
        result.blend(layer.getPixelARGB());
    return result;
}

juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
{
    // The same instant serves as event time and press time, with the press position at pos, one
    // click and no drag, and c as both event component and originator.
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

namespace {

// A window that exists for JUCE's mouse handling and nowhere else.
class HeadlessPeer : public juce::ComponentPeer {
public:
    // bounds starts as the component's bounds and then follows setBounds, so the peer reports
    // whatever placement JUCE gives the window.
    HeadlessPeer(juce::Component& c, int windowStyle) : juce::ComponentPeer(c, windowStyle), bounds(c.getBounds()) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // Local and global coordinates differ only by the window's top-left corner; the two
    // conversions are exact inverses.
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    // Hit testing takes p in window coordinates, so only the window's size matters.
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    // Repaint requests stop here; pixels are only ever produced by render or renderWith.
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

private:
    juce::Rectangle<int> bounds;
};

} // namespace

// Holds the component at its origin, so the window's coordinates are the
// component's own.
class OnDesktop::Stage : public juce::Component {
public:
    // addToDesktop asks the component for its peer, so the stage gets a HeadlessPeer and no native
    // window is opened.
    juce::ComponentPeer* createNewPeer(int windowStyle, void*) override { return new HeadlessPeer(*this, windowStyle); }
};

OnDesktop::OnDesktop(juce::Component& c)
    : stage(std::make_unique<Stage>()), component(c), time(juce::Time::currentTimeMillis())
{
    // The stage takes c's size at the origin and c is moved to (0, 0) inside it, so positions
    // passed to mouse() are c's own; c keeps that position afterwards.
    stage->setBounds(c.getBounds().withZeroOrigin());
    component.setTopLeftPosition(0, 0);
    stage->addAndMakeVisible(component);
    // addToDesktop creates the peer that mouse() dereferences, so it must run before any mouse()
    // call.
    stage->addToDesktop(0);
    stage->setVisible(true);
}

OnDesktop::~OnDesktop()
{
    // Let go and leave (off the window, still on the screen).
    mouse(stage->getLocalBounds().getBottomRight().toFloat() + juce::Point<float>(20.0f, 20.0f));
    // The pointer moves off with no buttons before the peer goes away, so a held button is
    // released and the hover ends while the window still exists.
    stage->removeFromDesktop();
    stage->removeChildComponent(&component);
}

void OnDesktop::mouse(juce::Point<float> pos, juce::ModifierKeys buttons)
{
    // Each event is stamped 1000 ms after the previous one.
    time += 1000;
    // The real pointer goes there too: hover tests read the live position.
    juce::Desktop::setMousePosition(stage->localPointToGlobal(pos).roundToInt());
    // The peer hands the event to JUCE's main mouse source, which works out enter, exit, press,
    // drag or release from the buttons it saw last.
    stage->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, buttons,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, time);
}

RepaintCounter& countRepaints(juce::Component& c)
{
    // The component takes ownership once it is installed, which is why the counter is created with
    // new and returned by reference.
    auto* counter = new RepaintCounter;
    c.setCachedComponentImage(counter);
    counter->count = 0; // installing it repaints once
    return *counter;
}

// Every full invalidation counts as one repaint request.
bool RepaintCounter::invalidateAll()
{
    ++count;
    return true;
}

// Every partial invalidation counts as one repaint request too, whatever the area.
bool RepaintCounter::invalidate(const juce::Rectangle<int>&)
{
    ++count;
    return true;
}

} // namespace oqtest
