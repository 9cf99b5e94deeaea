// The editor's own surface: table, shadow, wall, plate, grain, edge, screws,
// logo, meters, caption and separator.
#include "editor/clock.h"
#include "editor/images.h"
#include "editor/palette.h"
#include "editor/plugin_editor.h"
#include "graphics_helpers.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace col = oqui::col;
using A = EditorTestAccess;

const juce::Image& planet()
{
    static const juce::Image image = oqui::makePlanet();
    return image;
}

const juce::Image& grain()
{
    static const juce::Image image = oqui::makeGrain(1100, 790);
    return image;
}

class GraphicsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout rectangles at the editor's size, whatever resized did.
        A::logoArea(editor) = { 50, 38, 430, 52 };
        A::meterArea(editor) = { 890, 50, 160, 28 };
        A::presetLabelArea(editor) = { 475, 556, 150, 18 };
        A::looperArea(editor) = { 50, 588, 1000, 146 };
        A::planetImage(editor) = planet();
        A::grainImage(editor) = {};
        // The panel leaves to the screen what its opaque bezel covers; with
        // the screen hidden the whole panel is painted.
        A::screen(editor).setVisible(false);
    }

    // The editor's paint alone, without its children.
    juce::Image paint()
    {
        return oqtest::renderWith(1100, 790, [this](juce::Graphics& g) { editor.paint(g); });
    }

    OrvikProcessor proc;
    OrvikEditor editor { proc };
};

juce::PixelARGB px(const juce::Image& image, int x, int y) { return oqtest::rawPixel(image, x, y); }

juce::PixelARGB layers(juce::PixelARGB base, int n)
{
    for (int i = 0; i < n; ++i)
        base = gfx::over(base, juce::Colours::black.withAlpha(0.08f));
    return base;
}

TEST_F(GraphicsPanel, TableShadowAndWall)
{
    const auto image = paint();
    const auto table = col::table.getPixelARGB();
    EXPECT_EQ(juce::Colours::black.withAlpha(0.08f).getAlpha(), 20);
    EXPECT_EQ(gfx::at(image, 2, 2), gfx::hex(table));
    EXPECT_EQ(gfx::at(image, 10, 400), gfx::hex(layers(table, 2)));  // layers 8 and 7
    EXPECT_EQ(gfx::at(image, 11, 400), gfx::hex(layers(table, 3)));  // and 6
    EXPECT_EQ(gfx::at(image, 1099, 400), gfx::hex(layers(table, 1))); // layer 8 only
    EXPECT_EQ(gfx::at(image, 1090, 400), gfx::hex(layers(table, 7))); // all but layer 1
    EXPECT_EQ(gfx::at(image, 550, 780), gfx::hex(layers(table, 7)));  // below the panel
    EXPECT_EQ(gfx::at(image, 550, 789), gfx::hex(layers(table, 1)));
    EXPECT_EQ(gfx::at(image, 550, 10), gfx::hex(table)); // the shadow falls down and right

    // The wall shows only below the plate, darkening over its last 14 rows.
    for (int y : { 757, 760, 765, 769 }) {
        const float t = (static_cast<float>(y) + 0.5f - 756.0f) / 14.0f;
        const auto expected = col::wall.interpolatedWith(col::wall.darker(0.45f), t).getPixelARGB();
        EXPECT_LE(gfx::distance(px(image, 550, y), expected), 2) << y;
    }
    EXPECT_EQ(gfx::hex(px(image, 550, 770)), gfx::hex(layers(table, 8)));
}

TEST_F(GraphicsPanel, PlateGrainAndEdge)
{
    const auto plain = paint();
    EXPECT_EQ(A::faceArea(editor), juce::Rectangle<float>(16.0f, 16.0f, 1068.0f, 740.0f));

    // The plate's diagonal gradient.
    for (const auto& [x, y] : { std::pair { 550, 400 }, { 200, 150 }, { 1000, 700 } }) {
        const juce::Point<float> p(static_cast<float>(x) + 0.5f - 16.0f, static_cast<float>(y) + 0.5f - 16.0f);
        const float t = (p.x * 1068.0f + p.y * 740.0f) / (1068.0f * 1068.0f + 740.0f * 740.0f);
        const auto expected = col::panel.brighter(0.06f).interpolatedWith(col::panelDark, t).getPixelARGB();
        EXPECT_LE(gfx::distance(px(plain, x, y), expected), 2) << x << ", " << y;
    }

    // The grain lies unscaled over the plate, with its own alpha, and only there.
    A::grainImage(editor) = grain();
    const auto grained = paint();
    oqtest::savePng(grained, "graphics_panel");
    int mismatches = 0, specks = 0;
    for (int y = 120; y < 540; ++y)
        for (int x = 100; x < 1000; ++x) {
            const auto g = px(grain(), x, y);
            specks += g.getAlpha() > 0;
            mismatches += gfx::hex(px(grained, x, y)) != gfx::hex(gfx::overPixel(px(plain, x, y), g));
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(specks, 50000);
    int outside = 0;
    for (const auto& [x, y] :
        { std::pair { 16, 16 }, { 17, 17 }, { 5, 400 }, { 550, 760 }, { 550, 780 }, { 1090, 300 } })
        outside += gfx::hex(px(grained, x, y)) != gfx::hex(px(plain, x, y));
    EXPECT_EQ(outside, 0);

    // The edge: light at the top left, dark at the bottom right.
    const auto brightness = [&plain](int x, int y) { return juce::Colour(px(plain, x, y)).getBrightness(); };
    EXPECT_GT(brightness(550, 17), brightness(550, 21) + 0.2f);
    EXPECT_GT(brightness(17, 300), brightness(21, 300) + 0.2f);
    EXPECT_LT(brightness(1060, 754), brightness(1060, 750) - 0.03f);
    EXPECT_LT(brightness(1082, 700), brightness(1078, 700) - 0.03f);
}

TEST_F(GraphicsPanel, Screws)
{
    const auto image = paint();
    const auto brightness = [&image](int x, int y) { return juce::Colour(px(image, x, y)).getBrightness(); };
    for (const auto& [cx, cy] : { std::pair { 34, 34 }, { 1066, 34 }, { 34, 738 }, { 1066, 738 } }) {
        // Shadow: the head's disc moved by (1, 2), black at alpha 64, seen
        // below the head; nothing of it above.
        EXPECT_LE(gfx::distance(px(image, cx + 3, cy + 7),
                                gfx::over(px(image, cx + 3, cy + 11), juce::Colours::black.withAlpha(0.25f))),
                  1)
            << cx << ", " << cy;
        EXPECT_LE(gfx::distance(px(image, cx - 3, cy - 8), px(image, cx - 3, cy - 12)), 1) << cx << ", " << cy;
        // Head: bright brushed metal, lighter at its upper left.
        EXPECT_GT(brightness(cx - 3, cy - 3), 0.6f);
        EXPECT_GT(brightness(cx - 3, cy - 3), brightness(cx + 3, cy + 3));
        // The cross slot darkens the metal by about half.
        EXPECT_LT(brightness(cx + 2, cy), 0.8f * 0.5f * (brightness(cx + 2, cy - 3) + brightness(cx + 2, cy + 3)));
        EXPECT_LT(brightness(cx, cy + 2), 0.8f * 0.5f * (brightness(cx - 3, cy + 2) + brightness(cx + 3, cy + 2)));
    }
}

TEST_F(GraphicsPanel, LogoGlowPlanetAndWords)
{
    const auto withPlanet = paint();
    A::planetImage(editor) = {};
    const auto without = paint();

    // The planet fills a 46-unit disc at (76, 64) and nothing else.
    int changed = 0, stray = 0;
    for (int y = 30; y < 100; ++y)
        for (int x = 40; x < 112; ++x) {
            if (gfx::distance(px(withPlanet, x, y), px(without, x, y)) == 0)
                continue;
            ++changed;
            stray += std::hypot(static_cast<float>(x) + 0.5f - 76.0f, static_cast<float>(y) + 0.5f - 64.0f) > 24.0f;
        }
    EXPECT_EQ(stray, 0);
    EXPECT_NEAR(changed, juce::MathConstants<float>::pi * 23.0f * 23.0f, 120.0f);

    // The glow: a light blue disc of radius 34, strongest in the middle.
    const auto blueGain = [&without](int x, int y, int xRef) {
        return static_cast<int>(px(without, x, y).getBlue()) - static_cast<int>(px(without, xRef, y).getBlue());
    };
    EXPECT_GT(blueGain(76, 64, 36), 30);
    EXPECT_GT(blueGain(76, 64, 36), blueGain(56, 64, 36));
    EXPECT_GT(blueGain(56, 64, 36), 0);
    EXPECT_LE(std::abs(blueGain(41, 64, 36)), 1);

    // "Q" 4 units after the measured word, the tagline 34 after it.
    const float tw = oqui::getStringBounds(oqui::FontOptions(32.0f, juce::Font::bold), "ORVIK").getWidth();
    const auto firstColumn = [&withPlanet](int from, int to, const std::function<bool(juce::PixelARGB)>& test) {
        for (int x = from; x < to; ++x)
            for (int y = 38; y < 90; ++y)
                if (test(px(withPlanet, x, y)))
                    return x;
        return -1;
    };
    const auto coral = [](juce::PixelARGB p) { return p.getRed() > p.getGreen() + 60; };
    const auto light = [](juce::PixelARGB p) { return p.getRed() > 90; };
    const float qStart = 50.0f + 64.0f + tw;
    EXPECT_EQ(firstColumn(100, 480, coral), firstColumn(static_cast<int>(qStart), 480, coral));
    EXPECT_LE(firstColumn(100, 480, coral), qStart + 3.0f);
    const float tagStart = 50.0f + 94.0f + tw;
    const int tagFirst = firstColumn(static_cast<int>(qStart) + 26, 480, light);
    EXPECT_GE(tagFirst, static_cast<int>(tagStart));
    EXPECT_LE(tagFirst, tagStart + 3.0f);
    // The word itself starts 60 units into the row.
    const int wordFirst
        = firstColumn(100, 480, [](juce::PixelARGB p) { return p.getRed() > 150 && p.getBlue() > 150; });
    EXPECT_GE(wordFirst, 110);
    EXPECT_LE(wordFirst, 113);
}

TEST_F(GraphicsPanel, Meters)
{
    const auto trough = gfx::hex(juce::Colour(0xff0d1526).getPixelARGB());
    struct Case {
        float level;
        juce::Colour colour;
        float fraction;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.01f, col::teal, 1.0f / 3.0f }, { 0.5f, col::teal, 0.89966f }, { 0.89f, col::teal, 0.98313f },
        { 0.9f, col::coral, 0.98474f },    { 1.0f, col::coral, 1.0f },    { 7.0f, col::coral, 1.0f },
        { 0.001f, col::teal, 0.0f },       { 0.0001f, col::teal, 0.0f },  { 0.0f, col::teal, 0.0f },
        { -0.5f, col::teal, 0.0f },        { nan, col::teal, 0.0f },
    };
    for (const auto& c : cases)
        for (int meter = 0; meter < 2; ++meter) {
            A::inLevel(editor) = meter == 0 ? c.level : 0.0f;
            A::outLevel(editor) = meter == 1 ? c.level : 0.0f;
            const auto image = paint();
            const int y = meter == 0 ? 55 : 73; // bars (920, 50, 130, 10) and (920, 68, 130, 10)
            const float end = 920.0f + 130.0f * c.fraction;
            if (c.fraction > 0.05f) {
                EXPECT_EQ(gfx::at(image, 923, y), gfx::hex(c.colour.getPixelARGB())) << c.level << " " << meter;
                EXPECT_EQ(gfx::at(image, end - 2.0f, y), gfx::hex(c.colour.getPixelARGB())) << c.level << " " << meter;
            }
            if (c.fraction < 0.98f) {
                EXPECT_EQ(gfx::at(image, std::max(923.0f, end + 1.0f), y), trough) << c.level << " " << meter;
            }
            EXPECT_EQ(gfx::at(image, 1000, meter == 0 ? 73 : 55), trough) << c.level; // the other meter is empty
        }

    // The rim: black at alpha 38 along the trough's edge.
    A::inLevel(editor) = 0.0f;
    const auto image = paint();
    EXPECT_EQ(gfx::at(image, 985, 50),
              gfx::hex(gfx::over(juce::Colour(0xff0d1526).getPixelARGB(), juce::Colours::black.withAlpha(
                                                                                static_cast<juce::uint8>(19)))))
        << "half a pixel of the 1-unit rim lies inside the trough";
    // The captions sit left of the bars.
    EXPECT_GT(gfx::inkPixels(image, { 890, 50, 30, 10 }, juce::Colour(px(image, 918, 55))), 8);
    EXPECT_GT(gfx::inkPixels(image, { 890, 68, 30, 10 }, juce::Colour(px(image, 918, 73))), 8);
}

TEST_F(GraphicsPanel, CaptionAndSeparator)
{
    const auto image = paint();
    // "PRESET" centred under the preset knob.
    int minX = 2000, maxX = -1;
    for (int y = 556; y < 574; ++y)
        for (int x = 475; x < 625; ++x)
            if (px(image, x, y).getRed() > 150) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR(0.5f * static_cast<float>(minX + maxX + 1), 550.0f, 1.5f);

    // Rows 582 (dark) and 583 (light) from x = 56 to 1044.
    for (int x : { 56, 300, 1043 }) {
        EXPECT_LE(
            gfx::distance(px(image, x, 582), gfx::over(px(image, x, 586), juce::Colours::black.withAlpha(0.12f))), 1)
            << x;
        EXPECT_LE(
            gfx::distance(px(image, x, 583), gfx::over(px(image, x, 586), juce::Colours::white.withAlpha(0.7f))), 1)
            << x;
    }
    for (int x : { 55, 1044 }) {
        EXPECT_LE(gfx::distance(px(image, x, 582), px(image, x, 586)), 1) << x;
        EXPECT_LE(gfx::distance(px(image, x, 583), px(image, x, 586)), 1) << x;
    }
    EXPECT_LE(gfx::distance(px(image, 300, 581), px(image, 300, 586)), 1);
    EXPECT_LE(gfx::distance(px(image, 300, 584), px(image, 300, 586)), 1);
}

TEST_F(GraphicsPanel, PaintsWithoutImages)
{
    A::planetImage(editor) = {};
    A::grainImage(editor) = {};
    const auto image = paint();
    // The glow is still there; the plate is untouched by any grain.
    EXPECT_GT(px(image, 76, 64).getBlue(), px(image, 36, 64).getBlue() + 30);
}

TEST_F(GraphicsPanel, WholeEditorPicture)
{
    A::grainImage(editor) = grain();
    A::inLevel(editor) = 0.3f;
    A::outLevel(editor) = 0.95f;
    const auto panelOnly = paint();
    A::screen(editor).setVisible(true);
    const auto image = oqtest::render(editor);
    oqtest::savePng(image, "graphics_editor");
    // The screen and the knobs paint over the panel.
    EXPECT_NE(gfx::at(image, 550, 300), gfx::at(panelOnly, 550, 300));
}

// The panel skips what the screen's bezel will cover anyway, so the
// screen's repaint on every tick does not pay for the panel beneath it.
// That is only right while the screen really is opaque there, in every
// state it can show.
TEST_F(GraphicsPanel, LeavesTheScreenOnlyWhatItCovers)
{
    auto& screen = A::screen(editor);
    screen.setVisible(true);
    const auto image = paint();
    EXPECT_EQ(px(image, 550, 300).getAlpha(), 0);
    EXPECT_EQ(px(image, 266 + 17, 101).getAlpha(), 0);
    for (const auto& [x, y] : { std::pair { 266, 100 }, { 833, 300 }, { 550, 421 }, { 267, 116 }, { 282, 101 } })
        EXPECT_EQ(px(image, x, y).getAlpha(), 255) << x << ", " << y;

    const auto core = [&screen](int x, int y) {
        const auto r = screen.getLocalBounds();
        return r.reduced(17, 1).contains(x, y) || r.reduced(1, 17).contains(x, y);
    };
    const auto allOpaque = [&](const juce::String& what) {
        const auto shown = oqtest::render(screen);
        int holes = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                holes += core(x, y) && px(shown, x, y).getAlpha() != 255;
        EXPECT_EQ(holes, 0) << what;
    };
    for (int page = 0; page < 6; ++page) {
        screen.page = page;
        allOpaque("page " + juce::String(page));
    }
    for (const char* id : { "bypass", "freeze", "killDry" })
        proc.apvts.getParameter(id)->setValueNotifyingHost(1.0f);
    proc.engine.looper.publishedState = 1;
    screen.activeKnob = 2;
    screen.activeKnobTime = oqui::nowMs();
    screen.showMessage("RECORDING");
    allOpaque("pills, overlays and a recording loop");
}

} // namespace
