// The editor opens on a processor at its fixed size and can be painted.
#include "editor/plugin_editor.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"

#include <gtest/gtest.h>

TEST(EditorSmoke, OpensAtPanelSizeAndPaints)
{
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    EXPECT_EQ(editor.getWidth(), 1100);
    EXPECT_EQ(editor.getHeight(), 790);
    const juce::Image image = oqtest::render(editor);
    oqtest::savePng(image, "editor");
    EXPECT_EQ(oqtest::pixel(image, 2, 2), juce::Colour(0xff070a11));
}

// The panel's texts are laid out with the default typeface, which must be
// the one the deps script installs, so every machine draws the same words.
TEST(EditorSmoke, DefaultTypefaceIsInstalled)
{
    const juce::Font font = oqui::FontOptions(32.0f, juce::Font::bold);
    EXPECT_EQ(font.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_GT(oqui::getStringBounds(font, "ORVIK").getWidth(), 50.0f);
}
