// The key button's cap, LED, caption and pressed look.
#include "editor/compat.h"
#include "editor/key_button.h"
#include "editor/palette.h"
#include "widgets_helpers.h"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// The editor's FREEZE key, 104 by 38: W = 100, H = 32, cap (2, 3, 100, 32)
// when up and (2, 5, 100, 32) when down; LED centre (13, top + 16).
juce::Image drawKey(oqui::KeyButton& key, bool hover, bool down, const juce::String& name)
{
    const juce::Image image = oqtest::renderWith(key.getWidth(), key.getHeight(),
                                                 [&](juce::Graphics& g) { key.paintButton(g, hover, down); });
    savePngOnPanel(image, "widgets_key_" + name);
    return image;
}

juce::uint32 over(juce::Colour top, juce::uint32 under)
{
    juce::PixelARGB p;
    p.setARGB(static_cast<juce::uint8>(under >> 24), static_cast<juce::uint8>(under >> 16),
              static_cast<juce::uint8>(under >> 8), static_cast<juce::uint8>(under));
    p.blend(top.getPixelARGB());
    return p.getInARGBMaskOrder();
}

} // namespace

// Lit: amber LED of diameter 7 with an amber glow of 13 at alpha 89. Unlit:
// the ledOff LED alone. Hover: white at 20 over the cap, LED on top.
TEST(WidgetsKey, LedGlowAndHover)
{
    oqui::KeyButton key("FREEZE");
    EXPECT_FALSE(key.lit);
    EXPECT_EQ(key.getName(), "FREEZE");
    key.setBounds(0, 0, 104, 38);

    const juce::Image unlit = drawKey(key, false, false, "unlit");
    const juce::Image unlitHover = drawKey(key, true, false, "unlit_hover");
    key.lit = true;
    const juce::Image lit = drawKey(key, false, false, "lit");
    const juce::Image litHover = drawKey(key, true, false, "lit_hover");

    const juce::Point<int> led[] = { { 12, 18 }, { 13, 19 }, { 12, 19 }, { 13, 18 } };
    const juce::Point<int> glow[] = { { 17, 18 }, { 8, 19 }, { 13, 14 }, { 12, 23 } }; // 4 to 5.1 from (13, 19)
    const juce::Point<int> cap[] = { { 95, 30 }, { 8, 30 }, { 95, 8 } };
    for (const auto px : led) {
        EXPECT_EQ(raw(unlit, px), oqui::col::ledOff.getARGB());
        EXPECT_EQ(raw(unlitHover, px), oqui::col::ledOff.getARGB());
        EXPECT_EQ(raw(lit, px), oqui::col::amber.getARGB());
        EXPECT_EQ(raw(litHover, px), oqui::col::amber.getARGB());
    }
    for (const auto px : glow) {
        EXPECT_EQ(raw(lit, px), over(oqui::col::amber.withAlpha(juce::uint8(89)), raw(unlit, px))) << px.toString();
        EXPECT_EQ(raw(litHover, px), over(oqui::col::amber.withAlpha(juce::uint8(89)), raw(unlitHover, px)))
            << px.toString();
    }
    for (const auto px : cap) {
        EXPECT_EQ(raw(lit, px), raw(unlit, px)) << px.toString();
        EXPECT_EQ(raw(unlitHover, px), over(juce::Colours::white.withAlpha(juce::uint8(20)), raw(unlit, px)))
            << px.toString();
        EXPECT_EQ(raw(litHover, px), raw(unlitHover, px)) << px.toString();
    }
    // Nothing but the glow and the LED tell lit from unlit.
    int differ = 0;
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 104; ++x)
            differ += raw(lit, x, y) != raw(unlit, x, y) && centreOf({ x, y }).getDistanceFrom({ 13.0f, 19.0f }) > 7.2f;
    EXPECT_EQ(differ, 0);

    // lit is the owner's flag, not the toggle state; JUCE's own paint path
    // draws the same key.
    key.lit = false;
    key.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(raw(oqtest::render(key), 12, 18), oqui::col::ledOff.getARGB());
}

// Cap gradient from keyTop at the cap's top to keyBottom at its bottom;
// the opaque side shows below it.
TEST(WidgetsKey, CapSideAndShadow)
{
    oqui::KeyButton key("FREEZE");
    key.setBounds(0, 0, 104, 38);
    const juce::Image up = drawKey(key, false, false, "up");
    for (const int y : { 6, 12, 26, 33 })
        EXPECT_TRUE(near(oqtest::pixel(up, 95, y),
                         stopsAt({ { 0.0f, oqui::col::keyTop }, { 1.0f, oqui::col::keyBottom } },
                                 (static_cast<float>(y) + 0.5f - 3.0f) / 32.0f),
                         2))
            << "row " << y;
    // The cap and its outline end at 35.5, the side (2, 6, 100, 32) at 38.
    for (const int y : { 36, 37 })
        EXPECT_EQ(raw(up, 50, y), oqui::col::keySide.getARGB()) << "row " << y;
    EXPECT_NE(raw(up, 50, 35), oqui::col::keySide.getARGB());
    EXPECT_EQ(raw(up, 50, 1), 0u);
}

// Pressed, the cap with its outline, LED and caption sinks 2 pixels; side
// and shadow stay, so 1 pixel of side shows instead of 3.
TEST(WidgetsKey, PressedCapSinksTwoPixels)
{
    oqui::KeyButton key("FREEZE");
    key.setBounds(0, 0, 104, 38);
    key.lit = true;
    const juce::Image up = drawKey(key, false, false, "lit_up");
    const juce::Image down = drawKey(key, false, true, "lit_down");
    int differ = 0;
    for (int y = 0; y <= 33; ++y)
        for (int x = 9; x <= 95; ++x)
            differ += !near(juce::Colour(raw(down, x, y + 2)), juce::Colour(raw(up, x, y)), 2);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(raw(down, 12, 20), oqui::col::amber.getARGB());
    for (const int y : { 36, 37 })
        EXPECT_NE(raw(down, 50, y), oqui::col::keySide.getARGB()) << "row " << y;
    // Above the sunken cap's outline (4.5) nothing.
    EXPECT_EQ(raw(down, 50, 3), 0u);
    EXPECT_NE(raw(up, 50, 3), 0u);
}

// The caption, ink 11 bold, centred in (19, top, W - 19, H) and cut short
// with an ellipsis when too long; the text changes no pixel outside it.
TEST(WidgetsKey, CaptionFitsTheCap)
{
    for (const auto& [text, width] : { std::pair<const char*, int>("FREEZE", 104),
                                       std::pair<const char*, int>("KILL DRY AND MORE", 64) }) {
        oqui::KeyButton key(text);
        key.setBounds(0, 0, width, 38);
        oqui::KeyButton blank("");
        blank.setBounds(key.getBounds());
        const juce::Image withText = drawKey(key, false, false, "caption_" + juce::String(width));
        const juce::Image without = oqtest::renderWith(width, 38, [&](juce::Graphics& g) { blank.paintButton(g, false, false); });
        const juce::Rectangle<float> area { 19.0f, 3.0f, static_cast<float>(width - 4 - 19), 32.0f };
        const juce::Image textOnly = oqtest::renderWith(width, 38, [&](juce::Graphics& g) {
            g.setColour(oqui::col::ink);
            g.setFont(oqui::FontOptions(11.0f, juce::Font::bold));
            g.drawText(text, area, juce::Justification::centred, true);
        });
        int strayPixels = 0;
        int missing = 0;
        int inked = 0;
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < width; ++x) {
                const bool changed = raw(withText, x, y) != raw(without, x, y);
                const auto alpha = oqtest::rawPixel(textOnly, x, y).getAlpha();
                strayPixels += changed && alpha == 0;
                missing += !changed && alpha > 64;
                inked += alpha > 64;
            }
        EXPECT_EQ(strayPixels, 0) << text;
        EXPECT_EQ(missing, 0) << text;
        EXPECT_GT(inked, 40) << text;
    }
    // The long one really is cut: laid out in full it would be wider.
    EXPECT_GT(oqui::getStringBounds(oqui::FontOptions(11.0f, juce::Font::bold), "KILL DRY AND MORE").getWidth(), 41.0f);
}

TEST(WidgetsKey, TinyKeyDrawsNothing)
{
    oqui::KeyButton key("X");
    key.setBounds(0, 0, 3, 5);
    const juce::Image image = oqtest::renderWith(3, 5, [&](juce::Graphics& g) { key.paintButton(g, true, true); });
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(raw(image, x, y), 0u);
}
