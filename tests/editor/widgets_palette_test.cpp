// The palette, the LED shading arithmetic, the popup-menu colours, the
// hexagon outline and the brushed-metal fill.
#include "editor/footswitch.h"
#include "editor/look_and_feel.h"
#include "editor/palette.h"
#include "widgets_helpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace widgets;

TEST(WidgetsPalette, NamedColours)
{
    const struct {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } cases[] = {
        { "table", oqui::col::table, 0xff070a11 },         { "panel", oqui::col::panel, 0xff1d2c4a },
        { "panelDark", oqui::col::panelDark, 0xff121d33 }, { "wall", oqui::col::wall, 0xff0e1729 },
        { "ink", oqui::col::ink, 0xffe8edf6 },             { "faint", oqui::col::faint, 0xff8d9bb8 },
        { "keyTop", oqui::col::keyTop, 0xff34476d },       { "keyBottom", oqui::col::keyBottom, 0xff1f2c47 },
        { "keySide", oqui::col::keySide, 0xff0b1220 },     { "screenBg", oqui::col::screenBg, 0xff080d17 },
        { "screenInk", oqui::col::screenInk, 0xfff1e6cf }, { "screenDim", oqui::col::screenDim, 0xff6f7d93 },
        { "amber", oqui::col::amber, 0xfff0a528 },         { "teal", oqui::col::teal, 0xff2bb3a3 },
        { "coral", oqui::col::coral, 0xffe24e3a },         { "green", oqui::col::green, 0xff4cd07d },
        { "ledOff", oqui::col::ledOff, 0xff3a4660 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.name;
}

// Lightening by k moves each channel to 255 - (255 - c) / (1 + k), darkening
// to c / (1 + k), both in single precision and truncated; alpha stays.
TEST(WidgetsPalette, LedLightenAndDarken)
{
    const struct {
        juce::uint32 colour;
        bool lighten;
        float k;
        juce::uint32 expected;
    } cases[] = {
        // The LED gradient ends the footswitch uses.
        { 0xffe24e3a, true, 0.4f, 0xffea8072 },  // coral: 234.29, 128.57, 114.29
        { 0xffe24e3a, false, 0.2f, 0xffbc4130 }, // coral: 188.33, 65 (64.99999 in float), 48.33
        { 0xff3a4660, true, 0.1f, 0xff4b566e },  // ledOff: 75.91, 86.82, 110.45
        { 0xff3a4660, false, 0.25f, 0xff2e384c }, // ledOff: 46.4, 56, 76.8
        { 0xfff0a528, true, 0.4f, 0xfff4be65 },  // amber
        { 0xfff0a528, false, 0.2f, 0xffc88921 }, // amber: 200, 137.5, 33.3
        { 0xff2bb3a3, true, 0.4f, 0xff67c8bd },  // teal
        { 0xff2bb3a3, false, 0.2f, 0xff239587 }, // teal
        // Extremes stay put, alpha is never touched.
        { 0xffffffff, true, 0.4f, 0xffffffff },
        { 0xff000000, false, 0.25f, 0xff000000 },
        { 0xff000000, true, 0.4f, 0xff484848 }, // 255 - 182.14
        { 0x80ffffff, false, 0.25f, 0x80cccccc },
        { 0x40102030, true, 0.1f, 0x40253442 }, // 37.73, 52.27, 66.82
    };
    for (const auto& c : cases) {
        const juce::Colour in(c.colour);
        const juce::Colour out = c.lighten ? oqui::ledLightened(in, c.k) : oqui::ledDarkened(in, c.k);
        EXPECT_EQ(out.getARGB(), c.expected)
            << in.toDisplayString(true) << (c.lighten ? " lightened " : " darkened ") << c.k << " gave "
            << out.toDisplayString(true);
    }
}

TEST(WidgetsPalette, LookAndFeelGivesPopupMenusThePanelColours)
{
    oqui::LookAndFeel lnf;
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::backgroundColourId), oqui::col::screenBg);
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::textColourId), oqui::col::screenInk);
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedBackgroundColourId), oqui::col::amber);
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedTextColourId), oqui::col::screenBg);
    EXPECT_EQ(lnf.findColour(juce::PopupMenu::headerTextColourId), oqui::col::teal);
}

TEST(WidgetsPalette, HexagonStartsAtTheRotationAndRunsClockwise)
{
    for (const float rotation : { 0.0f, 0.3f }) {
        const juce::Point<float> c { 40.0f, 25.0f };
        const juce::Path hex = oqui::hexagonPath(c, 10.0f, rotation);
        EXPECT_TRUE(hex.isUsingNonZeroWinding());

        std::vector<juce::Point<float>> vertices;
        int closes = 0;
        for (juce::Path::Iterator it(hex); it.next();) {
            if (it.elementType == juce::Path::Iterator::startNewSubPath) {
                EXPECT_TRUE(vertices.empty());
                vertices.push_back({ it.x1, it.y1 });
            } else if (it.elementType == juce::Path::Iterator::lineTo) {
                vertices.push_back({ it.x1, it.y1 });
            } else if (it.elementType == juce::Path::Iterator::closePath) {
                ++closes;
            } else {
                ADD_FAILURE() << "curve in a hexagon";
            }
        }
        ASSERT_EQ(vertices.size(), 6u);
        EXPECT_EQ(closes, 1);
        for (int i = 0; i < 6; ++i) {
            const auto expected = polar(c, 10.0f, rotation + static_cast<float>(i) * pi / 3.0f);
            EXPECT_NEAR(vertices[static_cast<size_t>(i)].x, expected.x, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(vertices[static_cast<size_t>(i)].y, expected.y, 1e-4f) << "vertex " << i;
        }
    }
    // Rotation 0 has its first vertex straight up, the next one clockwise.
    const juce::Path upright = oqui::hexagonPath({ 0.0f, 0.0f }, 10.0f, 0.0f);
    juce::Path::Iterator it(upright);
    ASSERT_TRUE(it.next());
    EXPECT_NEAR(it.x1, 0.0f, 1e-5f);
    EXPECT_NEAR(it.y1, -10.0f, 1e-5f);
    ASSERT_TRUE(it.next());
    EXPECT_GT(it.x1, 8.0f);
    EXPECT_NEAR(it.y1, -5.0f, 1e-4f);
}

namespace {

juce::Colour metalAt(juce::Rectangle<float> bounds, float brightness, juce::Point<float> p)
{
    const auto stop = [brightness](juce::uint32 argb) { return juce::Colour(argb).withMultipliedBrightness(brightness); };
    return stopsAt({ { 0.0f, stop(0xfffbfbfa) },
                     { 0.45f, stop(0xffc9c6c0) },
                     { 0.55f, stop(0xff9a968f) },
                     { 1.0f, stop(0xff6c6964) } },
                   along(bounds.getTopLeft(), bounds.getBottomRight(), p));
}

} // namespace

// The gradient runs along the diagonal of the bounds it is given (not of
// the path), through four stops scaled in brightness; it stays the fill.
TEST(WidgetsPalette, MetalFillIsADiagonalFourStopGradient)
{
    const juce::Rectangle<float> bounds { 0.0f, 0.0f, 100.0f, 100.0f };
    for (const float brightness : { 1.0f, 0.5f, 0.95f, 1.08f }) {
        juce::Path path;
        path.addRectangle(10.0f, 10.0f, 80.0f, 80.0f);
        const juce::Image image = oqtest::renderWith(100, 100, [&](juce::Graphics& g) {
            oqui::fillMetal(g, path, bounds, brightness);
            g.fillRect(92, 0, 8, 8); // still the metal gradient
        });
        oqtest::savePng(image, "widgets_metal_" + juce::String(brightness));

        // Outside the path nothing; inside, the gradient laid over bounds.
        EXPECT_EQ(raw(image, 5, 50), 0u);
        EXPECT_EQ(raw(image, 50, 95), 0u);
        for (const auto px : { juce::Point<int>(12, 12), juce::Point<int>(30, 40), juce::Point<int>(44, 45),
                               juce::Point<int>(50, 50), juce::Point<int>(60, 45), juce::Point<int>(87, 88),
                               juce::Point<int>(95, 2) })
            EXPECT_TRUE(near(oqtest::pixel(image, px.x, px.y), metalAt(bounds, brightness, centreOf(px)), 2))
                << "pixel " << px.toString() << " at brightness " << brightness;

        // Diagonal: constant along each anti-diagonal, not along rows.
        EXPECT_EQ(raw(image, 20, 70), raw(image, 70, 20));
        EXPECT_EQ(raw(image, 30, 30), raw(image, 15, 45));
        EXPECT_NE(raw(image, 20, 50), raw(image, 80, 50));
    }
}

// Brightness above 1 is limited per stop: the lightest stop turns white.
TEST(WidgetsPalette, MetalBrightnessIsLimitedToFull)
{
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, 100.0f, 100.0f);
    const juce::Image image =
        oqtest::renderWith(100, 100, [&](juce::Graphics& g) { oqui::fillMetal(g, path, path.getBounds(), 1.5f); });
    const juce::Colour corner = oqtest::pixel(image, 0, 0);
    EXPECT_GE(corner.getRed(), 253);
    EXPECT_GE(corner.getGreen(), 253);
    EXPECT_GE(corner.getBlue(), 253);
    // Darker stops gain brightness but keep their hue: the far corner is
    // 0xff6c6964 with its brightness times 1.5.
    EXPECT_TRUE(near(oqtest::pixel(image, 99, 99), juce::Colour(0xff6c6964).withMultipliedBrightness(1.5f), 2));
}
