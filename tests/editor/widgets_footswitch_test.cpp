// The looper footswitch: its drawing, its presses and its LED.
#include "editor/compat.h"
#include "editor/footswitch.h"
#include "widgets_helpers.h"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// The editor's switch: 170 by 146 with a caption. Label strip 0 to 18, LED
// centre (85, 26), body centre (85, 80), Rn = 40, Rk = 28.8, actuator
// radius 19.2 (17.6 and one pixel lower when pressed).
struct EditorSwitch {
    EditorSwitch()
    {
        fs.caption = "REC / PLAY / DUB";
        fs.setBounds(0, 0, 170, 146);
    }

    juce::Image draw(const juce::String& name)
    {
        const juce::Image image = oqtest::render(fs);
        savePngOnPanel(image, "widgets_footswitch_" + name);
        return image;
    }

    oqui::Footswitch fs { "START" };
};

// A visible switch that counts its callbacks and repaints.
struct CountingSwitch {
    CountingSwitch()
    {
        fs.setBounds(0, 0, 170, 146);
        fs.setVisible(true);
        fs.onPress = [this] { ++presses; };
        fs.onRelease = [this] { ++releases; };
        fs.onPopup = [this] { ++popups; };
        repaints.count = 0;
    }

    oqui::Footswitch fs { "START" };
    int presses = 0;
    int releases = 0;
    int popups = 0;
    oqtest::RepaintCounter& repaints = oqtest::countRepaints(fs);
};

// The row of the darkest pixel of column 84 within [from, to]: where the
// actuator's rim crosses it.
int darkestRow(const juce::Image& image, int from, int to)
{
    int best = from;
    for (int y = from; y <= to; ++y)
        if (oqtest::pixel(image, 84, y).getBrightness() < oqtest::pixel(image, 84, best).getBrightness())
            best = y;
    return best;
}

} // namespace

TEST(WidgetsFootswitch, ConstructedUnlitCoralAndUnpressed)
{
    const oqui::Footswitch fs("STOP");
    EXPECT_EQ(fs.label, "STOP");
    EXPECT_TRUE(fs.caption.isEmpty());
    EXPECT_TRUE(fs.getName().isEmpty());
    EXPECT_FALSE(fs.ledOn);
    EXPECT_EQ(fs.ledColour.getARGB(), oqui::col::coral.getARGB());
    EXPECT_FALSE(fs.pressed);
}

// Lit: a glow of diameter 17 in the LED colour at 89 and a body shaded from
// the colour lightened by 0.4 to it darkened by 0.2. Unlit: no glow, ledOff
// shaded from lightened 0.1 to darkened 0.25.
TEST(WidgetsFootswitch, LedLitAndUnlit)
{
    EditorSwitch s;
    const juce::Point<float> L { 85.0f, 26.0f };
    const auto body = [&](juce::Colour from, juce::Colour to, juce::Point<int> px) {
        return stopsAt({ { 0.0f, from }, { 1.0f, to } }, along(L.translated(-4.5f, -4.5f), L.translated(4.5f, 4.5f), centreOf(px)));
    };
    const juce::Point<int> bodyPixels[] = { { 84, 25 }, { 85, 26 }, { 82, 26 }, { 86, 23 } };
    const juce::Point<int> glowPixels[] = { { 91, 25 }, { 78, 26 }, { 84, 19 }, { 85, 32 } }; // 6 to 7 from L

    const juce::Image unlit = s.draw("unlit");
    for (const auto px : glowPixels)
        EXPECT_EQ(raw(unlit, px), 0u) << px.toString();
    for (const auto px : bodyPixels)
        EXPECT_TRUE(near(oqtest::pixel(unlit, px.x, px.y),
                         body(juce::Colour(0xff4b566e), juce::Colour(0xff2e384c), px), 2))
            << px.toString();

    for (const auto colour : { oqui::col::coral, oqui::col::teal }) {
        s.fs.setLed(true, colour);
        const juce::Image lit = s.draw("lit_" + colour.toDisplayString(false));
        for (const auto px : glowPixels)
            EXPECT_EQ(raw(lit, px), layered({ colour.withAlpha(juce::uint8(89)) })) << px.toString();
        for (const auto px : bodyPixels)
            EXPECT_TRUE(near(oqtest::pixel(lit, px.x, px.y),
                             body(oqui::ledLightened(colour, 0.4f), oqui::ledDarkened(colour, 0.2f), px), 2))
                << px.toString();
    }
    // Coral's ends, spelled out.
    EXPECT_EQ(oqui::ledLightened(oqui::col::coral, 0.4f).getARGB(), 0xffea8072u);
    EXPECT_EQ(oqui::ledDarkened(oqui::col::coral, 0.2f).getARGB(), 0xffbc4130u);
}

// Label and caption in their strips, centred, in ink 12 bold and faint
// 10.5 bold.
TEST(WidgetsFootswitch, LabelAndCaption)
{
    EditorSwitch s;
    const juce::Image image = s.draw("texts");
    const juce::Image texts = oqtest::renderWith(170, 146, [](juce::Graphics& g) {
        g.setColour(oqui::col::ink);
        g.setFont(oqui::FontOptions(12.0f, juce::Font::bold));
        g.drawText("START", juce::Rectangle<float>(0.0f, 0.0f, 170.0f, 18.0f), juce::Justification::centred, true);
        g.setColour(oqui::col::faint);
        g.setFont(oqui::FontOptions(10.5f, juce::Font::bold));
        g.drawText("REC / PLAY / DUB", juce::Rectangle<float>(0.0f, 130.0f, 170.0f, 16.0f),
                   juce::Justification::centred, true);
    });
    int inked = 0;
    int differ = 0;
    // The label strip, and the caption strip below the body's shadow (133).
    for (int y = 0; y < 146; ++y) {
        if (y == 18)
            y = 134;
        for (int x = 0; x < 170; ++x) {
            differ += raw(image, x, y) != raw(texts, x, y);
            inked += raw(texts, x, y) != 0u;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 100);
}

// A pressed switch shows a smaller actuator one pixel lower; nut, collar,
// LED and texts stay.
TEST(WidgetsFootswitch, PressedActuator)
{
    EditorSwitch s;
    const juce::Image up = s.draw("up");
    s.fs.pressed = true;
    const juce::Image down = s.draw("down");

    const juce::Point<float> B { 85.0f, 80.0f };
    int outsideDiffers = 0;
    int insideDiffers = 0;
    for (int y = 0; y < 146; ++y)
        for (int x = 0; x < 170; ++x) {
            const bool differs = raw(up, x, y) != raw(down, x, y);
            if (centreOf({ x, y }).getDistanceFrom(B) > 20.5f)
                outsideDiffers += differs;
            else
                insideDiffers += differs;
        }
    EXPECT_EQ(outsideDiffers, 0);
    EXPECT_GT(insideDiffers, 300);

    // The rim crosses column 84 at 80 - 19.2 when up, at 81 - 17.6 when down.
    EXPECT_EQ(darkestRow(up, 58, 66), 60);
    EXPECT_EQ(darkestRow(down, 58, 66), 63);

    // Inside, the actuator's radial shading from white through 0xffb8b4ad
    // to 0xff55524d, centred up and left of the actuator's centre.
    for (const bool pressed : { false, true }) {
        const float Ra = pressed ? 17.6f : 19.2f;
        const auto A = pressed ? B.translated(0.0f, 1.0f) : B;
        const auto from = A.translated(-0.4f * Ra, -0.5f * Ra);
        const float radius = from.getDistanceFrom(A.translated(0.6f * Ra, 0.9f * Ra));
        for (const juce::Point<int> px : { juce::Point<int>(84, 66), juce::Point<int>(95, 88), juce::Point<int>(76, 84) }) {
            const float t = centreOf(px).getDistanceFrom(from) / radius;
            const juce::Colour expected = stopsAt({ { 0.0f, juce::Colours::white }, { 0.5f, juce::Colour(0xffb8b4ad) }, { 1.0f, juce::Colour(0xff55524d) } }, t);
            EXPECT_TRUE(near(oqtest::pixel(pressed ? down : up, px.x, px.y), expected, 3))
                << px.toString() << (pressed ? " down" : " up");
        }
    }
}

// Without a caption the body gets the bottom 16 pixels too: centre 8 lower
// and Rn = 112 / 2 - 8 = 48, so the nut runs from 40 to 136, not to 120.
TEST(WidgetsFootswitch, NoCaptionNoStrip)
{
    EditorSwitch s;
    const juce::Image with = s.draw("caption");
    s.fs.caption = {};
    const juce::Image without = s.draw("no_caption");
    EXPECT_EQ(oqtest::rawPixel(with, 84, 42).getAlpha(), 255);
    EXPECT_EQ(oqtest::rawPixel(without, 84, 42).getAlpha(), 255);
    EXPECT_EQ(oqtest::rawPixel(with, 84, 115).getAlpha(), 255);
    EXPECT_LT(oqtest::rawPixel(with, 84, 125).getAlpha(), 255);
    EXPECT_EQ(oqtest::rawPixel(without, 84, 125).getAlpha(), 255);
    EXPECT_EQ(oqtest::rawPixel(without, 84, 133).getAlpha(), 255);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 170; ++x)
            ASSERT_EQ(raw(with, x, y), raw(without, x, y)) << "label or LED moved at " << x << ", " << y;
}

TEST(WidgetsFootswitch, PressReportedOnceUntilRelease)
{
    CountingSwitch c;
    auto& [fs, presses, releases, popups, repaints] = c;

    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    EXPECT_TRUE(fs.pressed);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(repaints.count, 1);

    // A second press before the release changes nothing.
    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(repaints.count, 1);

    // The release ends it wherever it happens.
    fs.mouseUp(oqtest::mouseEvent(fs, { 400.0f, -50.0f }, left));
    EXPECT_FALSE(fs.pressed);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(repaints.count, 2);
    fs.mouseUp(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(repaints.count, 2);

    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(popups, 0);

    // Unset callbacks are skipped.
    oqui::Footswitch bare("STOP");
    bare.mouseDown(oqtest::mouseEvent(bare, { 1.0f, 1.0f }, left));
    bare.mouseUp(oqtest::mouseEvent(bare, { 1.0f, 1.0f }, left));
    bare.mouseDown(oqtest::mouseEvent(bare, { 1.0f, 1.0f }, right));
    EXPECT_FALSE(bare.pressed);
}

TEST(WidgetsFootswitch, PopupClickFiresOnlyOnPopup)
{
    ASSERT_TRUE(right.isPopupMenu());
    CountingSwitch c;
    auto& [fs, presses, releases, popups, repaints] = c;

    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, right));
    fs.mouseUp(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, right));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_FALSE(fs.pressed);
    EXPECT_EQ(repaints.count, 0);

    // Control with the left button is a popup click where the platform says
    // so (macOS), a press elsewhere.
    const juce::ModifierKeys controlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, controlClick));
    EXPECT_EQ(popups, controlClick.isPopupMenu() ? 2 : 1);
    EXPECT_EQ(presses, controlClick.isPopupMenu() ? 0 : 1);
    fs.mouseUp(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, controlClick));
    EXPECT_FALSE(fs.pressed);

    // A popup click during a press leaves the press alone.
    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    const int pressesBefore = presses;
    fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, right));
    EXPECT_TRUE(fs.pressed);
    EXPECT_EQ(presses, pressesBefore);
}

// The mend: a press whose release carries popup-menu modifiers (a right
// button joining in, or control on macOS) used to stay latched, and the
// switch then ignored every later press.
TEST(WidgetsFootswitch, ReleaseWithPopupModifiersEndsThePress)
{
    CountingSwitch c;
    auto& [fs, presses, releases, popups, repaints] = c;

    for (const auto release : { right, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                          | juce::ModifierKeys::rightButtonModifier) }) {
        ASSERT_TRUE(release.isPopupMenu());
        const int before = presses;
        fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
        fs.mouseUp(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, release));
        EXPECT_FALSE(fs.pressed);
        EXPECT_EQ(releases, before + 1);
        fs.mouseDown(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
        EXPECT_EQ(presses, before + 2) << "the next press is heard";
        fs.mouseUp(oqtest::mouseEvent(fs, { 85.0f, 80.0f }, left));
    }
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(repaints.count, 8); // every press and every release
}

TEST(WidgetsFootswitch, SetLedRepaintsOnlyOnChange)
{
    CountingSwitch c;
    auto& [fs, presses, releases, popups, repaints] = c;

    fs.setLed(false, oqui::col::coral); // as constructed
    EXPECT_EQ(repaints.count, 0);
    fs.setLed(true, oqui::col::coral);
    EXPECT_EQ(repaints.count, 1);
    EXPECT_TRUE(fs.ledOn);
    fs.setLed(true, oqui::col::coral); // the timer's next tick
    EXPECT_EQ(repaints.count, 1);
    fs.setLed(true, oqui::col::teal); // colour alone
    EXPECT_EQ(repaints.count, 2);
    EXPECT_EQ(fs.ledColour.getARGB(), oqui::col::teal.getARGB());
    fs.setLed(true, oqui::col::teal.withAlpha(juce::uint8(254))); // all 32 bits count
    EXPECT_EQ(repaints.count, 3);
    fs.setLed(false, oqui::col::teal.withAlpha(juce::uint8(254)));
    EXPECT_EQ(repaints.count, 4);
    EXPECT_FALSE(fs.ledOn);
}

// Hovering repaints the switch and darkens the actuator's rim (alpha 128
// instead of 89); nothing else changes.
TEST(WidgetsFootswitch, HoverDarkensTheRim)
{
    EditorSwitch s;
    const juce::Image plain = s.draw("plain");
    juce::Image hovered;
    int enterRepaints = 0;
    {
        oqtest::OnDesktop window(s.fs);
        auto& repaints = oqtest::countRepaints(s.fs);
        window.mouse({ 85.0f, 80.0f });
        enterRepaints = repaints.count;
        s.fs.setCachedComponentImage(nullptr);
        // Hover follows the display's live pointer, which a test running
        // beside this one may move: keep the drawing made while it stayed.
        bool steady = false;
        for (int attempt = 0; attempt < 50 && !steady; ++attempt) {
            window.mouse({ 85.0f, 80.0f });
            const bool before = s.fs.isMouseOver(false);
            hovered = s.draw("hover");
            steady = before && s.fs.isMouseOver(false);
        }
        ASSERT_TRUE(steady);
        auto& exitRepaints = oqtest::countRepaints(s.fs);
        window.mouse({ 300.0f, 300.0f });
        EXPECT_FALSE(s.fs.isMouseOver(false));
        EXPECT_GE(exitRepaints.count, 1);
        s.fs.setCachedComponentImage(nullptr);
    }
    EXPECT_GE(enterRepaints, 1);

    const juce::Point<float> B { 85.0f, 80.0f };
    int rimDarker = 0;
    for (int y = 0; y < 146; ++y)
        for (int x = 0; x < 170; ++x) {
            const float r = centreOf({ x, y }).getDistanceFrom(B);
            if (r < 17.9f || r > 20.5f)
                ASSERT_EQ(raw(plain, x, y), raw(hovered, x, y)) << x << ", " << y;
            else
                rimDarker += oqtest::pixel(hovered, x, y).getBrightness() < oqtest::pixel(plain, x, y).getBrightness();
        }
    EXPECT_GT(rimDarker, 100);
    EXPECT_FALSE(s.fs.pressed);
}
