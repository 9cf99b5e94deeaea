// The two knob faces drawn by the look and feel, read back by pixels.
#include "editor/look_and_feel.h"
#include "widgets_helpers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace widgets;

namespace {

constexpr float arcStart = 1.25f * pi;
constexpr float arcEnd = 2.75f * pi;

using Props = std::vector<std::pair<juce::Identifier, juce::var>>;

juce::Image drawKnob(juce::Rectangle<int> area, float pos, const Props& props, int imageW = 0, int imageH = 0,
                     float start = arcStart, float end = arcEnd)
{
    oqui::LookAndFeel lnf;
    juce::Slider slider;
    for (const auto& p : props)
        slider.getProperties().set(p.first, p.second);
    return oqtest::renderWith(imageW > 0 ? imageW : area.getRight(), imageH > 0 ? imageH : area.getBottom(),
                              [&](juce::Graphics& g) {
                                  lnf.drawRotarySlider(g, area.getX(), area.getY(), area.getWidth(),
                                                       area.getHeight(), pos, start, end, slider);
                              });
}

// Knob geometry as the face defines it, for an area at the origin.
struct Face {
    explicit Face(int w, int h, bool preset)
        : c(static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f - 2.0f),
          R(static_cast<float>(juce::jmin(w, h)) / 2.0f), Rn(R - 11.0f), Rs(R - 16.0f),
          Rc((preset ? 0.8f : 0.72f) * Rs), ri(preset ? 0.55f * Rc : 0.28f * Rc), ro(preset ? 0.92f * Rc : Rs - 2.5f),
          wp(juce::jmax(0.07f * Rs, 2.5f))
    {
    }

    juce::Point<int> at(float radius, float angle) const { return pixelOf(polar(c, radius, angle)); }

    juce::Point<float> c;
    float R, Rn, Rs, Rc, ri, ro, wp;
};

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (raw(a, x, y) != raw(b, x, y))
                return false;
    return true;
}

// The pixel next to the point at radius r on the ray at angle a whose
// centre lies closest to the ray: a line of width w covers it fully when
// that distance is at most w / 2 - 0.7072 (half a pixel's diagonal).
std::pair<juce::Point<int>, float> pixelOnRay(juce::Point<float> c, float r, float a)
{
    const auto base = pixelOf(polar(c, r, a));
    std::pair<juce::Point<int>, float> best { base, 1e9f };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto px = base.translated(dx, dy);
            const auto d = centreOf(px) - c;
            const float off = std::abs(d.x * std::cos(a) + d.y * std::sin(a));
            if (off < best.second)
                best = { px, off };
        }
    return best;
}

const Props standardProps {};
const Props presetProps { { "style", "preset" }, { "scale", "dots" } };

} // namespace

// The pointer sits at start + pos * (end - start): 0 at the start of the arc,
// 1 at its end, straight up half way; its radii and colour are the face's.
TEST(WidgetsKnob, PointerFollowsTheArc)
{
    const struct {
        const char* name;
        Props props;
        bool preset;
        int w, h;
        juce::Colour colour;
    } faces[] = {
        { "standard", standardProps, false, 121, 122, oqui::col::amber },
        { "preset", presetProps, true, 129, 130, oqui::col::coral },
        { "preset_ticks", { { "style", "preset" } }, true, 129, 130, oqui::col::coral },
    };
    const float positions[] = { 0.0f, 0.25f, 0.5f, 1.0f };
    for (const auto& face : faces) {
        const Face f(face.w, face.h, face.preset);
        const float mid = (f.ri + f.ro) / 2.0f;
        for (const float pos : positions) {
            const juce::Image image = drawKnob({ 0, 0, face.w, face.h }, pos, face.props);
            savePngOnPanel(image, juce::String("widgets_knob_") + face.name + "_" + juce::String(pos));
            for (const float other : positions) {
                const auto [px, off] = pixelOnRay(f.c, mid, arcStart + other * (arcEnd - arcStart));
                ASSERT_LE(off, f.wp / 2.0f - 0.7072f) << "test pixel not inside the pointer's width";
                if (other == pos) {
                    EXPECT_EQ(raw(image, px), face.colour.getARGB()) << face.name << " at " << pos;
                } else {
                    EXPECT_NE(raw(image, px), face.colour.getARGB()) << face.name << " at " << pos << " vs " << other;
                }
            }
        }
        // Half way the pointer is vertical: it runs from ro to ri above the centre.
        const juce::Image up = drawKnob({ 0, 0, face.w, face.h }, 0.5f, face.props);
        const int column = static_cast<int>(f.c.x);
        const int outer = static_cast<int>(std::ceil(f.c.y - f.ro));
        const int inner = static_cast<int>(std::floor(f.c.y - f.ri)) - 1;
        EXPECT_EQ(raw(up, column, outer), face.colour.getARGB()) << face.name;
        EXPECT_EQ(raw(up, column, inner), face.colour.getARGB()) << face.name;
        EXPECT_NE(raw(up, column, outer - 2), face.colour.getARGB()) << face.name;
        EXPECT_NE(raw(up, column, inner + 2), face.colour.getARGB()) << face.name;
    }
}

// "steps" of 2 or more gives that many long ticks over the arc; anything
// else the 11-tick scale, long at both ends and in the middle. Long ticks
// reach in to R - 8, short ones to R - 5.5 only; dots stay outside R - 5.5.
TEST(WidgetsKnob, TickScales)
{
    const juce::Rectangle<int> area { 0, 0, 121, 122 };
    const Face f(121, 122, false);
    const juce::Image dots = drawKnob(area, 0.5f, { { "scale", "dots" } });
    const juce::Image ends = drawKnob(area, 0.5f, { { "steps", 2 } });
    const auto tickAngle = [](int i, int n) { return arcStart + static_cast<float>(i) * (arcEnd - arcStart) / static_cast<float>(n - 1); };
    const auto longTickAt = [&](const juce::Image& image, float a) { return raw(image, f.at(f.R - 7.0f, a)) != raw(dots, f.at(f.R - 7.0f, a)); };
    const auto tickAt = [&](const juce::Image& image, float a) { return raw(image, f.at(f.R - 3.0f, a)) != raw(ends, f.at(f.R - 3.0f, a)); };

    // The default scale, whatever non-scale "steps" holds.
    const juce::Image eleven = drawKnob(area, 0.5f, {});
    savePngOnPanel(eleven, "widgets_knob_ticks_11");
    for (const int steps : { 0, 1 })
        EXPECT_TRUE(sameImage(eleven, drawKnob(area, 0.5f, { { "steps", steps } }))) << "steps " << steps;
    EXPECT_TRUE(sameImage(eleven, drawKnob(area, 0.5f, { { "scale", "ticks" } })));
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(longTickAt(eleven, tickAngle(i, 11)), i == 0 || i == 5 || i == 10) << "tick " << i;
        if (i > 0 && i < 10) {
            EXPECT_TRUE(tickAt(eleven, tickAngle(i, 11))) << "tick " << i;
        }
        if (i < 10) {
            EXPECT_FALSE(tickAt(eleven, (tickAngle(i, 11) + tickAngle(i + 1, 11)) / 2.0f)) << "gap " << i;
        }
    }
    // The middle tick, upright through the pixel centres: ink at 204 from
    // R - 8 out to R - 1.5 (rows 0 to 5 fully covered).
    const juce::uint32 longInk = layered({ oqui::col::ink.withAlpha(juce::uint8(204)) });
    EXPECT_EQ(raw(eleven, 60, 1), longInk);
    EXPECT_EQ(raw(eleven, 60, 5), longInk);
    EXPECT_EQ(raw(eleven, 60, 7), 0u);

    // Counted scales: all ticks long.
    for (const int n : { 2, 3, 5, 10 }) {
        const juce::Image image = drawKnob(area, 0.0f, { { "steps", n } });
        savePngOnPanel(image, "widgets_knob_ticks_" + juce::String(n));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(longTickAt(image, tickAngle(i, n))) << n << " steps, tick " << i;
        for (int i = 0; i < 11; ++i) {
            const float a = tickAngle(i, 11);
            bool onScale = false;
            for (int k = 0; k < n; ++k)
                onScale = onScale || std::abs(tickAngle(k, n) - a) < 0.01f;
            EXPECT_EQ(longTickAt(image, a), onScale) << n << " steps, 11-scale position " << i;
        }
        EXPECT_EQ(raw(image, 60, 1), n % 2 == 1 ? longInk : 0u) << n << " steps, top";
    }
}

// Any scale other than "ticks" draws 24 dots round the full circle, at
// R - 4, whatever "steps" and the rotary angles are.
TEST(WidgetsKnob, DotRing)
{
    const juce::Rectangle<int> area { 0, 0, 121, 122 };
    const Face f(121, 122, false);
    const juce::Image dots = drawKnob(area, 0.3f, { { "scale", "dots" } });
    savePngOnPanel(dots, "widgets_knob_dots");
    EXPECT_TRUE(sameImage(dots, drawKnob(area, 0.3f, { { "scale", "dots" }, { "steps", 5 } })));
    EXPECT_TRUE(sameImage(dots, drawKnob(area, 0.3f, { { "scale", "" } })));
    EXPECT_TRUE(sameImage(dots, drawKnob(area, 0.3f, { { "scale", "Ticks" }, { "steps", 10 } })));

    // Another arc moves the pointer and the skirt, not the dots.
    const juce::Image otherArc = drawKnob(area, 0.3f, { { "scale", "dots" } }, 0, 0, 0.0f, pi);
    for (int i = 0; i < 24; ++i) {
        const float a = static_cast<float>(i) * 2.0f * pi / 24.0f;
        const float gap = a + pi / 24.0f;
        const auto dot = f.at(f.R - 4.0f, a);
        EXPECT_GT(oqtest::rawPixel(dots, dot.x, dot.y).getAlpha(),
                  oqtest::rawPixel(dots, f.at(f.R - 4.0f, gap).x, f.at(f.R - 4.0f, gap).y).getAlpha() + 40)
            << "dot " << i;
        EXPECT_EQ(raw(dots, dot), raw(otherArc, dot)) << "dot " << i;
    }
    // The top dot is centred on a pixel: ink at 128.
    EXPECT_EQ(raw(dots, 60, 2), layered({ oqui::col::ink.withAlpha(juce::uint8(128)) }));
    EXPECT_EQ(raw(dots, 60, 0), 0u);
}

// Preset face: 60 teeth, metal cap; standard face: 44 teeth, dark cap.
TEST(WidgetsKnob, FacesDifferInTeethAndCap)
{
    // Teeth, 2.2 deep: dark at every outer vertex, theta + k * 2 pi / N, just
    // inside the skirt's outer radius; the light collar shows between them.
    for (const auto& [props, teeth] : { std::pair<Props, int>(standardProps, 44), std::pair<Props, int>(presetProps, 60) }) {
        const Face f(301, 302, teeth == 60);
        for (const float pos : { 0.0f, 0.37f }) {
            const juce::Image image = drawKnob({ 0, 0, 301, 302 }, pos, props);
            savePngOnPanel(image, "widgets_knob_big_" + juce::String(teeth) + "_" + juce::String(pos));
            const float theta = arcStart + pos * (arcEnd - arcStart);
            int unclear = 0;
            for (int k = 0; k < teeth; ++k) {
                const float tip = theta + static_cast<float>(k) * 2.0f * pi / static_cast<float>(teeth);
                const auto dark = f.at(f.Rs - 1.0f, tip);
                const auto light = f.at(f.Rs - 0.5f, tip + pi / static_cast<float>(teeth));
                unclear += oqtest::pixel(image, dark.x, dark.y).getBrightness() + 0.15f
                           > oqtest::pixel(image, light.x, light.y).getBrightness();
            }
            EXPECT_EQ(unclear, 0) << teeth << " teeth at " << pos;
        }
    }

    // Caps, between their rings and clear of gloss and pointer.
    {
        const Face f(121, 122, false);
        const juce::Image image = drawKnob({ 0, 0, 121, 122 }, 0.5f, standardProps);
        const juce::Point<int> px { 73, 71 }; // 18 from the centre; rings at 15.7 and 21.2
        const auto from = f.c.translated(-0.45f * f.Rc, -0.55f * f.Rc);
        const auto to = f.c.translated(0.6f * f.Rc, 0.8f * f.Rc);
        const float t = centreOf(px).getDistanceFrom(from) / to.getDistanceFrom(from);
        EXPECT_TRUE(near(oqtest::pixel(image, px.x, px.y),
                         stopsAt({ { 0.0f, juce::Colour(0xff626268) }, { 1.0f, juce::Colour(0xff121214) } }, t), 3));
    }
    {
        const Face f(129, 130, true);
        const juce::Image image = drawKnob({ 0, 0, 129, 130 }, 0.5f, presetProps);
        const juce::Point<int> px { 82, 80 }; // 25 from the centre; rings at 23.3 and 27.2
        const auto stop = [](juce::uint32 argb) { return juce::Colour(argb).withMultipliedBrightness(1.08f); };
        const float t = along(f.c.translated(-f.Rc, -f.Rc), f.c.translated(f.Rc, f.Rc), centreOf(px));
        EXPECT_TRUE(near(oqtest::pixel(image, px.x, px.y),
                         stopsAt({ { 0.0f, stop(0xfffbfbfa) },
                                   { 0.45f, stop(0xffc9c6c0) },
                                   { 0.55f, stop(0xff9a968f) },
                                   { 1.0f, stop(0xff6c6964) } },
                                 t),
                         3));
    }
}

// Skirt, grooves and pointer turn with the value; shadow, nut and collar
// stay; the nut's corners sit at 0.3 rad + k * 60 degrees.
TEST(WidgetsKnob, OnlyTheSkirtAndPointerTurn)
{
    for (const auto& [props, preset] : { std::pair<Props, bool>(standardProps, false), std::pair<Props, bool>(presetProps, true) }) {
        const Face f(301, 302, preset);
        const juce::Image a = drawKnob({ 0, 0, 301, 302 }, 0.0f, props);
        const juce::Image b = drawKnob({ 0, 0, 301, 302 }, 0.6f, props);
        int stillDiffers = 0;
        for (int y = 0; y < 302; ++y)
            for (int x = 0; x < 301; ++x) {
                const float r = centreOf({ x, y }).getDistanceFrom(f.c);
                if (r > f.Rs + 1.0f && r < f.R - 9.0f)
                    stillDiffers += raw(a, x, y) != raw(b, x, y);
            }
        EXPECT_EQ(stillDiffers, 0) << (preset ? "preset" : "standard");

        // A groove over every outer tooth vertex, theta + k * 2 pi / N, is
        // lighter than the skirt half way to the next.
        const int N = preset ? 60 : 44;
        for (const auto& [image, pos] : { std::pair<const juce::Image&, float>(a, 0.0f), std::pair<const juce::Image&, float>(b, 0.6f) }) {
            const float theta = arcStart + pos * (arcEnd - arcStart);
            const float r = (f.Rc + f.Rs) / 2.0f;
            int darker = 0;
            for (int k = 0; k < N; ++k) {
                const float groove = theta + static_cast<float>(k) * 2.0f * pi / static_cast<float>(N);
                const auto on = pixelOnRay(f.c, r, groove).first;
                const auto off = pixelOnRay(f.c, r, groove + pi / static_cast<float>(N)).first;
                darker += oqtest::pixel(image, on.x, on.y).getBrightness() <= oqtest::pixel(image, off.x, off.y).getBrightness();
            }
            EXPECT_EQ(darker, 0) << (preset ? "preset" : "standard") << " at " << pos;
        }

        for (int k = 0; k < 6; ++k) {
            const float corner = 0.3f + static_cast<float>(k) * pi / 3.0f;
            const auto onCorner = f.at(f.R - 12.0f, corner);
            const auto offCorner = f.at(f.R - 12.0f, corner + pi / 6.0f);
            EXPECT_EQ(oqtest::rawPixel(a, onCorner.x, onCorner.y).getAlpha(), 255) << "corner " << k;
            EXPECT_LT(oqtest::rawPixel(a, offCorner.x, offCorner.y).getAlpha(), 255) << "edge " << k;
        }
    }
}

// The knob takes its radius from the shorter side and sits in the middle of
// its area, two pixels above the vertical middle.
TEST(WidgetsKnob, PlacedInItsArea)
{
    const juce::Image square = drawKnob({ 0, 0, 121, 121 }, 0.7f, {});
    const juce::Image tall = drawKnob({ 20, 10, 121, 201 }, 0.7f, {}, 161, 221);
    savePngOnPanel(tall, "widgets_knob_tall");
    // The centre moves from (60.5, 58.5) to (80.5, 108.5). Gradients are
    // rasterised from absolute positions, so a few levels may differ.
    int differ = 0;
    for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 121; ++x)
            differ += !near(juce::Colour(raw(square, x, y)), juce::Colour(raw(tall, x + 20, y + 50)), 3);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(raw(tall, 80, 40), 0u);
    EXPECT_EQ(raw(tall, 80, 180), 0u);
}

// Areas under 32 pixels on their shorter side get no knob; from 32 on the
// face is drawn (at 32 the skirt has shrunk to a point).
TEST(WidgetsKnob, TinyAreasDrawNothing)
{
    const auto inked = [](const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += raw(image, x, y) != 0u;
        return n;
    };
    for (const int size : { 0, 1, 10, 31 })
        for (const auto& props : { standardProps, presetProps })
            EXPECT_EQ(inked(drawKnob({ 2, 2, size, 40 }, 0.5f, props, 44, 44)), 0) << size;
    for (const int size : { 32, 33, 40 })
        for (const auto& props : { standardProps, presetProps })
            EXPECT_GT(inked(drawKnob({ 2, 2, size, 40 }, 0.5f, props, 44, 44)), 100) << size;
}
