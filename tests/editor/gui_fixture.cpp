#include "gui_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One JUCE message manager and GUI for the whole run.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

namespace oqtest {

juce::Image renderWith(int width, int height, const std::function<void(juce::Graphics&)>& paint,
                       juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, width), juce::jmax(1, height), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    if (!background.isTransparent())
        g.fillAll(background);
    paint(g);
    return image;
}

juce::Image render(juce::Component& c, juce::Colour background)
{
    return renderWith(c.getWidth(), c.getHeight(), [&c](juce::Graphics& g) { c.paintEntireComponent(g, true); },
                      background);
}

juce::PixelARGB rawPixel(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
}

juce::Colour pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

void savePng(const juce::Image& image, const juce::String& name)
{
    const juce::File file = juce::File(OQ_ARTEFACT_DIR).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}

juce::PixelARGB composite(std::initializer_list<juce::Colour> layers, juce::Colour background)
{
    juce::PixelARGB result = background.getPixelARGB();
    for (const auto& layer : layers)
        result.blend(layer.getPixelARGB());
    return result;
}

juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

RepaintCounter& countRepaints(juce::Component& c)
{
    auto* counter = new RepaintCounter;
    c.setCachedComponentImage(counter);
    counter->count = 0; // installing it repaints once
    return *counter;
}

bool RepaintCounter::invalidateAll()
{
    ++count;
    return true;
}

bool RepaintCounter::invalidate(const juce::Rectangle<int>&)
{
    ++count;
    return true;
}

} // namespace oqtest
