/*
 * Draws the editor screen's picture of a reverb tail from the current parameter values, not from
 * audio: a time axis that runs about linearly near zero and logarithmically up to 30 s, one
 * envelope per algorithm, and markers for the dry level, early reflections, echoes, Halo's dots
 * and Dust's grains. DecaySettings::read takes a snapshot of the parameters, the constructor
 * derives the decay time, predelay and wet level from it once, and draw then paints the grid and
 * either the reverb view or the character view, which splits the tail into low and high decay
 * curves. Every drawing method is const and works only from that snapshot.
 */
#include "editor/decay_display.h"

#include "editor/compat.h"
#include "editor/noise.h"
#include "editor/page_content.h"
#include "editor/palette.h"
#include "plugin/parameter_layout.h"

#include "engine/curves.h"

#include <cmath>

namespace oqui {

namespace {

namespace curves = oq::curves;
using namespace oq::algo;

constexpr float longestTime = 30.0f; // right edge of the time axis, s
// timeToX maps t = 0.012 s to log1p(1) / log1p(2500), about 0.693 / 7.82, so under 9% of the width
// is spent below this time.
constexpr float axisKnee = 0.012f;   // the axis is about linear below this, log above
constexpr float topLevel = 1.05f;    // highest level drawn, a little above the top edge

} // namespace

DecaySettings DecaySettings::read(juce::AudioProcessorValueTreeState& apvts)
{
    DecaySettings s;
    s.decay = rawValue(apvts, "decay");
    s.predelay = rawValue(apvts, "predelay");
    s.size = rawValue(apvts, "size");
    s.charA = rawValue(apvts, "charA");
    s.charB = rawValue(apvts, "charB");
    s.mix = rawValue(apvts, "mix");
    s.echo = rawValue(apvts, "echo");
    s.hiDamp = rawValue(apvts, "hiDamp");
    s.lowDecay = rawValue(apvts, "lowDecay");
    s.killDry = rawValue(apvts, "killDry");
    s.freeze = rawValue(apvts, "freeze");
    return s;
}

DecayDisplay::DecayDisplay(juce::Rectangle<float> plotArea, int algorithm, const DecaySettings& settings)
    : plot(plotArea), alg(algorithm), p(settings)
{
    T = curves::decaySeconds(p.decay);
    pd = p.predelay * 0.001f;
    mixC = juce::jlimit(0.0f, 1.0f, p.mix);
    // The wet level reaches full at mix 0.5 and stays there: mix 0.25 gives 0.5. drawReverb's dry
    // level mirrors this, so both are full at 0.5.
    wet = std::min(1.0f, 2.0f * mixC);
    isFrozen = p.freeze > 0.5f;
}

float DecayDisplay::highDecayTime() const
{
    // Ranges from 0.22 of T at hiDamp 0 to 1.0 at hiDamp 1; Plate scales that by 0.6 to 1.4 with
    // charB, and the cap keeps it at most 1.2 T: hiDamp 1 with charB 1 gives 1.4, drawn as 1.2 T.
    float hf = 0.78f * p.hiDamp + 0.22f;
    if (alg == plate)
        hf = hf * (0.8f * p.charB + 0.6f);
    return std::min(hf, 1.2f) * T;
}

float DecayDisplay::lowDecayTime() const
{
    return T * curves::lowMult(p.lowDecay);
}

float DecayDisplay::timeToX(float t) const
{
    // Negative times are clamped to the left edge; t = 30 s lands exactly on the right edge.
    return plot.getX()
         + plot.getWidth() * std::log1p(std::max(t, 0.0f) / axisKnee) / std::log1p(longestTime / axisKnee);
}

float DecayDisplay::levelToY(float v) const
{
    // Screen y grows downwards, so level 0 sits on the bottom edge, and levels above 1.05 are
    // clamped a little above the top edge.
    return plot.getBottom() - plot.getHeight() * juce::jlimit(0.0f, topLevel, v);
}

float DecayDisplay::envelopeAt(float t, float Td) const
{
    // The attack runs from 2 ms at size 0 to 37 ms at size 1; Charon adds up to 0.6 s more with
    // charA.
    float attack = p.size * 0.035f + 0.002f;
    if (alg == charon)
        attack = attack + 0.6f * p.charA;
    const float L = std::log1p(t / axisKnee);
    // 10^(-3t/Td) falls to 0.001, -60 dB, exactly at t = Td, so Td acts as the RT60; a frozen tail
    // holds at 1.
    const float decayPart = isFrozen ? 1.0f : std::pow(10.0f, -3.0f * t / Td);
    const float rise = 1.0f - std::exp(-t / attack);
    const float e = decayPart * rise;
    const bool rippled = alg >= plate && alg <= drift;
    // The ripple is noise taken over log time, so its wiggles are spaced evenly on the screen's
    // log axis; it applies to the algorithms whose enumerators lie from plate to drift.
    const float h = rippled ? (valueNoise(13.0f * L, 1.0f) - 0.5f) * 2.0f : 0.0f;

    float result = e;
    switch (alg) {
    case plate: result = e * (1.0f + 0.45f * (1.0f - p.charA) * h); break;
    case hall: result = e * (1.0f + 0.45f * (1.0f - p.charB) * h); break;
    case room: result = e * (1.0f + 0.25f * (1.0f - p.charB) * h); break;
    case spring: result = e * (1.0f + (0.45f * p.charB + 0.15f) * std::sin(L * (24.0f * p.charA + 8.0f))); break;
    case charon: result = e * (1.0f + 0.45f * (1.0f - p.charB) * h); break;
    case mirror: {
        // Swells that rise to the end of each period, no attack.
        const float period = curves::mirrorWindowSeconds(p.charA);
        const float ph = std::fmod(t, period) / period;
        // Mirror falls at half the usual rate in dB, only -30 dB at Td, and ph * ph goes from 0
        // back up to 1 within each period.
        const float A = isFrozen ? 1.0f : std::pow(10.0f, -1.5f * t / Td);
        result = (1.0f + 0.4f * (1.0f - p.charB) * h) * A * ph * ph;
        break;
    }
    case gate: {
        const float G = curves::gateHoldSeconds(p.charA);
        // Held level until the gate time, then a fast fall: 0.1 s after it the level is 0.9 *
        // exp(-4.5), about 0.01.
        result = t < G ? 0.9f * rise : 0.9f * std::exp(-45.0f * (t - G));
        break;
    }
    case drift: result = e * (1.0f + 0.4f * p.charA * std::sin(4.0f * L) + 0.45f * p.charB * h); break;
    default: break; // Halo, Dust and anything else: the plain envelope
    }
    return std::max(result, 0.0f);
}

void DecayDisplay::drawDecayCurve(juce::Graphics& g, float Td, float level, juce::Colour colour, bool fill) const
{
    juce::Path path;
    path.startNewSubPath(timeToX(pd), plot.getBottom());
    constexpr int points = 261;
    for (int i = 0; i < points; ++i) {
        // Denser near the start, where the envelope changes fastest.
        const float u = static_cast<float>(i) / static_cast<float>(points - 1);
        // Exponent 2.2 bunches the points near the start: u = 0.5 lands at about 22% of the span
        // after the predelay.
        const float t = pd + (longestTime - pd) * std::pow(u, 2.2f);
        // The envelope is evaluated at time since the predelay, so the curve starts rising only at
        // the predelay.
        const float v = envelopeAt(t - pd, Td) * level;
        path.lineTo(timeToX(t), levelToY(v));
    }
    // Closing the path down to the bottom right lets the same path be both filled and stroked.
    path.lineTo(plot.getRight(), plot.getBottom());
    path.closeSubPath();

    if (fill) {
        g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.5f), plot.getX(), plot.getY(),
                                               colour.withAlpha(0.04f), plot.getX(), plot.getBottom(), false));
        g.fillPath(path);
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(1.6f));
}

void DecayDisplay::drawTimeGrid(juce::Graphics& g) const
{
    g.setFont(FontOptions(9.5f, juce::Font::bold));
    const std::pair<float, const char*> marks[] = { { 0.1f, "100ms" }, { 1.0f, "1s" }, { 10.0f, "10s" } };
    for (const auto& [t, label] : marks) {
        g.setColour(col::screenDim.withAlpha(0.18f));
        // A plot with no height gets no grid lines, only the labels.
        if (plot.getHeight() > 0.0f)
            g.drawVerticalLine(static_cast<int>(timeToX(t)), plot.getY(), plot.getBottom());
        g.setColour(col::screenDim.withAlpha(0.8f));
        g.drawText(label, juce::Rectangle<float>(timeToX(t) + 2.0f, plot.getBottom() - 12.0f, 40.0f, 12.0f),
                   juce::Justification::centredLeft, true);
    }
}

// From 6 grains at charB 0 up to 40 at charB 1.
int DecayDisplay::grainCount() const { return 6 + static_cast<int>(34.0f * p.charB); }

juce::Point<float> DecayDisplay::grainAt(int i, float Td, float factor) const
{
    const float u1 = noiseHash(i, 7);
    const float u2 = noiseHash(i, 3);
    const float spread = std::min(1.2f * Td, longestTime);
    // Squaring the first hash value bunches grains towards the start, and the spread never runs
    // past the 30 s axis.
    const float t = pd + 0.02f + spread * u1 * u1;
    // Returns time and level, not pixels; drawGrains maps them through timeToX and levelToY.
    return { t, envelopeAt(t - pd, Td) * factor * u2 };
}

void DecayDisplay::drawGrains(juce::Graphics& g, float Td, juce::Colour colour, float factor) const
{
    g.setColour(colour);
    // Grain diameter goes from 2 px at charA 0 to 7 px at charA 1.
    const float d = 5.0f * p.charA + 2.0f;
    const int n = grainCount();
    for (int i = 0; i < n; ++i) {
        const auto grain = grainAt(i, Td, factor);
        g.fillEllipse(timeToX(grain.x) - d / 2.0f, levelToY(grain.y) - d / 2.0f, d, d);
    }
}

juce::StringArray DecayDisplay::readouts(bool charPage) const
{
    // The row order matters: drawChar colours row 0 amber and row 1 teal, matching the low and
    // high curves.
    if (charPage)
        return { "LOW " + (isFrozen ? juce::String("FREEZE") : formatSeconds(lowDecayTime())),
                 "HIGH " + (isFrozen ? juce::String("FREEZE") : formatSeconds(highDecayTime())) };
    return { "RT60 " + (isFrozen ? juce::String("FREEZE") : formatSeconds(T)),
             "PRE " + juce::String(juce::roundToInt(pd * 1000.0f)) + " ms",
             "MIX " + juce::String(juce::roundToInt(p.mix * 100.0f)) + "%" };
}

void DecayDisplay::drawReadouts(juce::Graphics& g, const juce::StringArray& rows) const
{
    auto area = plot;
    for (const auto& row : rows)
        g.drawText(row, area.removeFromTop(14.0f), juce::Justification::topRight, true);
}

// Room shows 4 to 10 reflections as charB rises; every other algorithm shows 6.
int DecayDisplay::reflectionCount() const { return alg == room ? 4 + static_cast<int>(6.0f * p.charB) : 6; }

void DecayDisplay::drawReverb(juce::Graphics& g) const
{
    const float bottom = plot.getBottom();

    g.setColour(col::screenInk.withAlpha(0.85f));
    // killDry above 0.5 draws the dry bar at zero height.
    const float dry = p.killDry > 0.5f ? 0.0f : std::min(1.0f, 2.0f * (1.0f - mixC)) * 0.95f;
    g.drawLine(plot.getX() + 1.5f, bottom, plot.getX() + 1.5f, levelToY(dry), 3.0f);

    drawDecayCurve(g, T, wet * 0.88f, col::teal, true);

    g.setColour(col::screenInk.withAlpha(0.7f));
    // Reflection spacing grows from 4 ms at size 0 to 20 ms at size 1.
    const float spacing = 0.016f * p.size + 0.004f;
    const float erLevel = (alg == hall || alg == room ? 0.6f * p.charA + 0.25f : 0.35f) * wet * 0.88f;
    const int n = reflectionCount();
    for (int k = 0; k < n; ++k) {
        const float t
            = pd + static_cast<float>(k + 1) * spacing * (1.0f + 0.25f * std::sin(2.3f * static_cast<float>(k)));
        // Heights fall linearly with k: with 6 reflections the last one is at 1 - 5/8 = 0.375 of
        // erLevel, plus 0.02 so it still shows.
        const float v = (1.0f - static_cast<float>(k) / static_cast<float>(n + 2)) * erLevel + 0.02f;
        g.drawLine(timeToX(t), bottom, timeToX(t), levelToY(v), 1.4f);
    }

    // Echo taps appear only with both echo and predelay above zero; each tap sits at a multiple of
    // the predelay from 2 to 9 and is echo times lower than the one before.
    if (p.echo > 0.01f && pd > 0.001f) {
        g.setColour(col::amber.withAlpha(0.8f));
        float v = wet * 0.6f;
        for (int m = 2; m <= 9; ++m) {
            const float t = static_cast<float>(m) * pd;
            if (!(t < longestTime))
                break;
            g.drawLine(timeToX(t), bottom, timeToX(t), levelToY(v), 2.0f);
            v = v * p.echo;
        }
    }

    if (alg == halo) {
        g.setColour(col::amber.withAlpha(0.9f));
        for (int j = 0; j < 7; ++j) {
            // Dots sit at 0.15 s times powers of 1.9 after the predelay, so the seventh lands
            // about 7.06 s after it.
            const float t = pd + 0.15f * std::pow(1.9f, static_cast<float>(j));
            if (t > longestTime)
                break;
            const float v = envelopeAt(t - pd, T) * wet * 0.88f * (0.7f * p.charA + 0.3f)
                          + 0.05f * static_cast<float>(j) * (p.charB + 0.5f);
            g.fillEllipse(timeToX(t) - 2.5f, levelToY(v) - 2.5f, 5.0f, 5.0f);
        }
    }

    if (alg == dust)
        drawGrains(g, T, col::amber.withAlpha(0.75f), wet * 0.88f);

    g.setColour(col::screenDim);
    g.setFont(FontOptions(11.0f, juce::Font::bold));
    drawReadouts(g, readouts(false));
}

void DecayDisplay::drawChar(juce::Graphics& g) const
{
    const float highT = highDecayTime();
    const float lowT = lowDecayTime();
    drawDecayCurve(g, highT, 0.88f, col::teal, true);
    drawDecayCurve(g, lowT, 0.88f, col::amber, false);

    if (alg == gate) {
        g.setColour(col::coral.withAlpha(0.8f));
        // The dashed line's level runs from 0.12 at charB 0 to 0.72 at charB 1, clamped like
        // levelToY.
        const float y = plot.getBottom() - plot.getHeight() * juce::jlimit(0.0f, topLevel, 0.6f * p.charB + 0.12f);
        // The width check keeps a zero-width plot from getting a dash; each step draws 4 px and
        // skips 4 px.
        if (plot.getWidth() > 0.0f) {
            float x = plot.getX();
            do {
                g.drawLine(x, y, x + 4.0f, y, 1.2f);
                x = x + 8.0f;
            } while (x < plot.getRight());
        }
    }

    if (alg == dust)
        drawGrains(g, highT, col::screenInk.withAlpha(0.7f), 0.88f);

    g.setFont(FontOptions(11.0f, juce::Font::bold));
    const auto rows = readouts(true);
    auto area = plot;
    g.setColour(col::amber);
    g.drawText(rows[0], area.removeFromTop(14.0f), juce::Justification::topRight, true);
    g.setColour(col::teal);
    g.drawText(rows[1], area.removeFromTop(14.0f), juce::Justification::topRight, true);
}

void DecayDisplay::draw(juce::Graphics& g, bool charPage) const
{
    // The grid is drawn first so that the curves and markers lie on top of it.
    drawTimeGrid(g);
    if (charPage)
        drawChar(g);
    else
        drawReverb(g);
}

} // namespace oqui
