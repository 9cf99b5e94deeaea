/*
 * Supplies drawing helpers for round metal parts, all sized through circleBounds: circles, rings,
 * soft shadows, hexagonal nuts and a four-stop brushed-metal gradient. LookAndFeel gives popup
 * menus the screen's colours. It draws each rotary slider in layers: scale marks, shadow, nut,
 * collar, knurled skirt, grooves, cap, rim, gloss and pointer. The slider's steps, style and scale
 * properties choose between the variants.
 */
#include "editor/look_and_feel.h"

#include <cmath>

namespace oqui {

namespace {

constexpr float pi = juce::MathConstants<float>::pi;

// Brushed metal, light to dark along the diagonal.
constexpr juce::uint32 metalHighlight = 0xfffbfbfa;
constexpr juce::uint32 metalUpperMiddle = 0xffc9c6c0;
constexpr juce::uint32 metalLowerMiddle = 0xff9a968f;
constexpr juce::uint32 metalShadow = 0xff6c6964;

// A knob's black ribbed skirt (a shade darker on the preset knob) and the
// dark cap of the page knobs.
constexpr juce::uint32 skirtLight = 0xff4b4b50;
constexpr juce::uint32 presetSkirtLight = 0xff3a3a3f;
constexpr juce::uint32 skirtDark = 0xff09090b;
constexpr juce::uint32 capLight = 0xff626268;
constexpr juce::uint32 capDark = 0xff121214;

// v runs from 0.04 to 0.20, an alpha of 10 to 51. In JUCE's angles, 0 points up and angles grow
// clockwise, so cos(angle + 0.9) peaks at -0.9, the upper left, where grooves shine most.
juce::uint8 grooveAlpha(float angle)
{
    const float v = 0.04f + 0.16f * (0.5f + 0.5f * std::cos(angle + 0.9f));
    // nearbyint rounds a half to the even neighbour.
    return static_cast<juce::uint8>(std::nearbyint(255.0f * v));
}

} // namespace

juce::Rectangle<float> circleBounds(juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

void fillCircle(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse(circleBounds(centre, radius));
}

void strokeRing(juce::Graphics& g, juce::Point<float> centre, float radius, float width)
{
    const auto b = circleBounds(centre, radius);
    g.drawEllipse(b.getX(), b.getY(), b.getWidth(), b.getHeight(), width);
}

void fillMetalCircle(juce::Graphics& g, juce::Point<float> centre, float radius, float brightness)
{
    const auto b = circleBounds(centre, radius);
    juce::Path disc;
    disc.addEllipse(b);
    fillMetal(g, disc, b, brightness);
}

void dropShadow(juce::Graphics& g, juce::Point<float> centre, float radius, float spread)
{
    // Five stacked discs at alpha 15 step down from radius + spread to radius + spread / 5, so the
    // shadow darkens towards its middle. With spread 5, the radii run from radius + 5 to radius +
    // 1.
    g.setColour(blackAt(15));
    for (int i = 0; i < 5; ++i)
        fillCircle(g, centre, radius + spread - spread / 5.0f * static_cast<float>(i));
}

void metalNut(juce::Graphics& g, juce::Point<float> centre, float radius, float rotation, float brightness,
              juce::uint8 outlineAlpha)
{
    const juce::Path nut = hexagonPath(centre, radius, rotation);
    // The gradient spans the circumscribed circle's bounds, the same box fillMetalCircle uses at
    // that radius.
    fillMetal(g, nut, circleBounds(centre, radius), brightness);
    g.setColour(blackAt(outlineAlpha));
    g.strokePath(nut, juce::PathStrokeType(1.0f));
}

void fillMetal(juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> bounds, float brightness)
{
    const auto stop = [brightness](juce::uint32 argb) { return juce::Colour(argb).withMultipliedBrightness(brightness); };
    // brightness scales all four stops. The middle stops at 0.45 and 0.55 make a narrow band
    // across the diagonal.
    juce::ColourGradient metal(stop(metalHighlight), bounds.getTopLeft(), stop(metalShadow), bounds.getBottomRight(),
                               false);
    metal.addColour(0.45, stop(metalUpperMiddle));
    metal.addColour(0.55, stop(metalLowerMiddle));
    g.setGradientFill(metal);
    g.fillPath(path);
}

juce::Path hexagonPath(juce::Point<float> centre, float radius, float rotation)
{
    juce::Path p;
    for (int i = 0; i < 6; ++i) {
        // Angle 0 points straight up, so rotation 0 puts a vertex at the top, with the others
        // following at steps of pi / 3.
        const auto vertex = centre.getPointOnCircumference(radius, rotation + static_cast<float>(i) * pi / 3.0f);
        if (i == 0)
            p.startNewSubPath(vertex);
        else
            p.lineTo(vertex);
    }
    p.closeSubPath();
    return p;
}

LookAndFeel::LookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, col::screenBg);
    setColour(juce::PopupMenu::textColourId, col::screenInk);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, col::amber);
    setColour(juce::PopupMenu::highlightedTextColourId, col::screenBg);
    setColour(juce::PopupMenu::headerTextColourId, col::teal);
}

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                   juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // A slider without these properties gets 11 ticks and the page knob's skirt and cap. Any scale
    // other than ticks draws 24 dots around the full circle instead.
    const int steps = props.getWithDefault("steps", 0);
    const bool preset = props["style"].toString() == "preset";
    const juce::String scale = props.getWithDefault("scale", "ticks").toString();

    const juce::Point<float> c { static_cast<float>(x) + static_cast<float>(width) / 2.0f,
                                 static_cast<float>(y) + static_cast<float>(height) / 2.0f - 2.0f };
    // R is half the smaller side. For an 80 pixel square, R = 40, giving a nut Rn of 29, a skirt
    // Rs of 24 and a cap Rc of 17.28, or 19.2 on the preset knob.
    const float R = static_cast<float>(juce::jmin(width, height)) / 2.0f;
    // Below 32 pixels the skirt's radius would turn negative; no knob of
    // the panel is that small, so draw none rather than a tangle.
    if (R < 16.0f)
        return;
    // The skirt's ridges and grooves start at theta as well as the pointer, so the knurl turns
    // with the value.
    const float theta = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const float Rn = R - 11.0f;
    const float Rs = R - 16.0f;
    const float Rc = (preset ? 0.8f : 0.72f) * Rs;
    const auto at = [c](float angle, float radius) { return c.getPointOnCircumference(radius, angle); };
    const auto radial = [&](float angle, float from, float to, float thickness) {
        g.drawLine({ at(angle, from), at(angle, to) }, thickness);
    };

    // Scale marks.
    if (scale == "ticks") {
        // Dividing by n - 1 puts the first and last marks at the sweep's ends. Without steps, the
        // 11 marks mark tenths, and i % 5 makes marks 0, 5 and 10 long; with steps, every mark is
        // long.
        const int n = steps >= 2 ? steps : 11;
        for (int i = 0; i < n; ++i) {
            const float a = rotaryStartAngle
                            + static_cast<float>(i) * (rotaryEndAngle - rotaryStartAngle) / static_cast<float>(n - 1);
            if (steps >= 2 || i % 5 == 0) {
                g.setColour(col::ink.withAlpha(juce::uint8(204)));
                radial(a, R - 8.0f, R - 1.5f, 1.8f);
            } else {
                g.setColour(col::ink.withAlpha(juce::uint8(115)));
                radial(a, R - 5.5f, R - 1.5f, 1.2f);
            }
        }
    } else {
        g.setColour(col::ink.withAlpha(juce::uint8(128)));
        for (int i = 0; i < 24; ++i)
            fillCircle(g, at(static_cast<float>(i) * 2.0f * pi / 24.0f, R - 4.0f), 1.5f);
    }

    dropShadow(g, c.translated(3.0f, 4.5f), Rn, 6.0f);
    metalNut(g, c, Rn, 0.3f, 0.95f, 89);

    // Collar.
    fillMetalCircle(g, c, Rs + 3.0f, 1.05f);
    g.setColour(blackAt(41));
    for (int i = 0; i < 4; ++i)
        strokeRing(g, c, Rs + 2.5f - 0.9f * static_cast<float>(i), 0.6f);

    // Knurled skirt; it turns with the pointer.
    const int N = preset ? 60 : 44;
    juce::Path skirt;
    // The 2N vertices alternate between Rs and 2.2 pixels inside it, giving N ridges: 60 on the
    // preset knob and 44 on the others.
    for (int j = 0; j < 2 * N; ++j) {
        const auto vertex = at(theta + static_cast<float>(j) * pi / static_cast<float>(N), j % 2 == 0 ? Rs : Rs - 2.2f);
        if (j == 0)
            skirt.startNewSubPath(vertex);
        else
            skirt.lineTo(vertex);
    }
    skirt.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colour(preset ? presetSkirtLight : skirtLight),
                                           c.translated(-0.5f * Rs, -Rs), juce::Colour(skirtDark),
                                           c.translated(0.4f * Rs, Rs), false));
    g.fillPath(skirt);

    // Grooves, lit from the upper left.
    for (int k = 0; k < N; ++k) {
        // There is one groove per ridge, running from just outside the cap to just inside the
        // skirt's edge.
        const float a = theta + static_cast<float>(k) * 2.0f * pi / static_cast<float>(N);
        g.setColour(whiteAt(grooveAlpha(a)));
        radial(a, Rc + 1.5f, Rs - 1.5f, 1.0f);
    }

    g.setColour(blackAt(178));
    g.strokePath(skirt, juce::PathStrokeType(1.0f));

    // Cap.
    if (preset) {
        fillMetalCircle(g, c, Rc, 1.08f);
        // Eight rings run from 0.9 Rc down to 0.2 Rc, alternately faint white and faint black.
        for (int l = 1; l <= 8; ++l) {
            g.setColour(l % 2 == 1 ? whiteAt(20) : blackAt(20));
            strokeRing(g, c, Rc * (1.0f - 0.1f * static_cast<float>(l)), 0.8f);
        }
    } else {
        g.setGradientFill(juce::ColourGradient(juce::Colour(capLight), c.translated(-0.45f * Rc, -0.55f * Rc),
                                               juce::Colour(capDark), c.translated(0.6f * Rc, 0.8f * Rc), true));
        fillCircle(g, c, Rc);
        g.setColour(whiteAt(9));
        // Four faint rings sit at 0.83, 0.66, 0.49 and 0.32 of Rc.
        for (int l = 1; l <= 4; ++l)
            strokeRing(g, c, Rc * (1.0f - 0.17f * static_cast<float>(l)), 0.8f);
    }

    // Rim.
    g.setGradientFill(juce::ColourGradient(whiteAt(115), c.translated(0.0f, -Rc), blackAt(140), c.translated(0.0f, Rc),
                                           false));
    strokeRing(g, c, Rc, 1.6f);

    // Gloss.
    g.setGradientFill(juce::ColourGradient(whiteAt(preset ? 115 : 76), c.translated(-0.3f * Rc, -0.55f * Rc),
                                           whiteAt(0), c.translated(-0.3f * Rc, 0.1f * Rc), false));
    g.fillEllipse(c.x - 0.75f * Rc, c.y - 0.86f * Rc, 1.15f * Rc, 0.72f * Rc);

    // Pointer with its shadow.
    const float ri = preset ? 0.55f * Rc : 0.28f * Rc;
    // The preset pointer is a short bar on the cap, from 0.55 to 0.92 Rc. The page knobs' pointer
    // runs from near the centre across the skirt to 2.5 pixels inside its edge.
    const float ro = preset ? 0.92f * Rc : Rs - 2.5f;
    // 7% of Rs only exceeds the 2.5 pixel minimum once Rs passes about 36.
    const float wp = juce::jmax(0.07f * Rs, 2.5f);
    const auto p1 = at(theta, ri);
    const auto p2 = at(theta, ro);
    const juce::Point<float> shadowOffset { 0.8f, 1.2f };
    // The shadow is drawn first, offset down and right and half a pixel wider, so the pointer
    // covers all of it but a rim on its lower right.
    g.setColour(blackAt(128));
    g.drawLine({ p1 + shadowOffset, p2 + shadowOffset }, wp + 0.5f);
    g.setColour(preset ? col::coral : col::amber);
    g.drawLine({ p1, p2 }, wp);
}

} // namespace oqui
