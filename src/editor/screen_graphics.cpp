/*
 * Draws the picture in the middle of the screen for the current page. drawGraphic frames the area,
 * draws a quarter grid, then picks a plot: the decay display for the first two pages, a tone
 * response curve, modulation waveforms, a dynamics transfer curve, or input and output meters. The
 * Tone, Mod and Dyn plots draw from small picture structs filled by their read functions, which
 * take raw parameters from the value tree and pass some through the engine's curve functions. The
 * dynamics and global plots also read the processor's peak levels at draw time, which is why
 * Screen::shown includes those peaks on those pages.
 */
#include "editor/compat.h"
#include "editor/decay_display.h"
#include "editor/levels.h"
#include "editor/page_content.h"
#include "editor/page_pictures.h"
#include "editor/palette.h"
#include "editor/screen.h"

#include "plugin/choices.h"
#include "plugin/plugin_processor.h"

#include "engine/curves.h"

#include <cmath>

namespace oqui {

namespace {

namespace curves = oq::curves;

constexpr float twoPi = 6.2832f; // the pictures' own rounding of 2 pi

// A row of text taken from the top or the bottom of the plot.
constexpr float textRow = 14.0f;

// Extends an open polyline, starting it at its first point.
void extend(juce::Path& path, bool first, float x, float y)
{
    // Starting a new subpath only at the first point makes each curve one connected line.
    if (first)
        path.startNewSubPath(x, y);
    else
        path.lineTo(x, y);
}

// Estimates the tone section's magnitude response at 161 log-spaced frequencies and marks the
// damping frequency with a dashed line.
void drawTone(juce::Graphics& g, juce::Rectangle<float> plot, const TonePicture& picture)
{
    const float lowCut = picture.lowCut;
    const float highCut = picture.highCut;
    const float tilt = picture.tilt;
    const float dampHz = picture.dampHz;

    // 20 Hz .. 20 kHz across, +12 dB .. -24 dB down.
    const auto xOf
        = [&plot](float f) { return plot.getX() + std::log(f / 20.0f) * plot.getWidth() / std::log(1000.0f); };
    // 36 dB over the plot's height puts +12 dB at the top, 0 dB a third of the way down and -24 dB
    // at the bottom.
    const auto yOf = [&plot](float dB) { return plot.getY() + (12.0f - dB) * plot.getHeight() / 36.0f; };

    juce::Path response;
    for (int i = 0; i <= 160; ++i) {
        const float f = 20.0f * std::pow(1000.0f, static_cast<float>(i) / 160.0f);
        // Second-order Butterworth high-pass and low-pass, then the tilt.
        const float gain = 1.0f / std::sqrt(1.0f + std::pow(lowCut / f, 4.0f))
                         / std::sqrt(1.0f + std::pow(f / highCut, 4.0f))
                         * (1.0f + 0.5f * tilt * (2.0f * f / (f + 800.0f) - 1.0f));
        // Gains at or below zero, and anything under -40 dB, are drawn at -40 dB so the log never
        // sees a non-positive value.
        const float dB = gain > 0.0f ? std::max(20.0f * std::log10(gain), -40.0f) : -40.0f;
        extend(response, i == 0, xOf(f), yOf(dB));
    }
    g.setColour(col::teal);
    g.strokePath(response, juce::PathStrokeType(2.0f));

    g.setColour(col::amber.withAlpha(0.8f));
    // Clamped to the plotted range so the marker stays inside the plot; it is drawn in dashes 3 px
    // long with a 3 px step between them.
    const float x = xOf(juce::jlimit(20.0f, 20000.0f, dampHz));
    for (float y = plot.getY(); y < plot.getBottom(); y += 6.0f)
        g.drawLine(x, y, x, y + 3.0f, 1.2f);

    g.setFont(FontOptions(10.0f, juce::Font::bold));
    g.drawText("DAMP", juce::Rectangle<float>(x - 30.0f, plot.getY(), 60.0f, 12.0f), juce::Justification::centred,
               true);

    g.setColour(col::screenDim);
    const std::pair<float, const char*> labels[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (const auto& [f, text] : labels)
        g.drawText(text, juce::Rectangle<float>(xOf(f) - 15.0f, plot.getBottom() - 12.0f, 30.0f, 12.0f),
                   juce::Justification::centred, true);
}

// Plots four seconds of the tank modulation as a thin sine. When an effect is selected, it also
// plots the effect's modulation over the same span in amber.
void drawMod(juce::Graphics& g, juce::Rectangle<float> plot, const ModPicture& picture)
{
    const int fxType = picture.fxType;
    const float fxDepth = picture.fxDepth;
    const float tankMod = picture.tankMod;
    const float fxHz = picture.fxHz;
    const float tankW = picture.tankW;

    // Four seconds across, swinging about the centre line.
    const auto yOf = [&plot](float v) {
        // A value of 1 rises 42% of the height above the centre line, so full depth spans 84% of
        // the plot.
        return plot.getY() + 0.5f * plot.getHeight() - v * plot.getHeight() * 0.42f;
    };

    juce::Path tank;
    for (int i = 0; i <= 200; ++i) {
        const float fi = static_cast<float>(i);
        const float x = plot.getX() + fi * plot.getWidth() / 200.0f;
        const float v = std::sin((fi * 4.0f / 200.0f) * tankW) * tankMod;
        extend(tank, i == 0, x, yOf(v));
    }
    g.setColour(col::screenDim);
    g.strokePath(tank, juce::PathStrokeType(1.2f));

    // fxType 0 means no effect, so only the tank curve is drawn.
    if (fxType > 0) {
        const float w = fxHz * twoPi;
        juce::Path effect;
        for (int j = 0; j <= 300; ++j) {
            const float fj = static_cast<float>(j);
            const float s = fj * 4.0f / 300.0f;
            const float x = plot.getX() + fj * plot.getWidth() / 300.0f;
            // Tape adds a 6.8 Hz flutter to its wow.
            const float v = fxType == 4 ? (0.8f * std::sin(s * w) + 0.2f * std::sin(s * 42.72576f)) * fxDepth
                                        : std::sin(s * w) * fxDepth;
            extend(effect, j == 0, x, yOf(v));
        }
        g.setColour(col::amber);
        g.strokePath(effect, juce::PathStrokeType(2.0f));
    }

    g.setColour(col::screenDim);
    g.setFont(FontOptions(11.0f, juce::Font::bold));
    auto rows = plot;
    // Clamped so that any fxType picks a label from the five fxTypes entries.
    g.drawText("FX " + choices::fxTypes[juce::jlimit(0, 4, fxType)].toUpperCase(), rows.removeFromTop(textRow),
               juce::Justification::topRight, true);
    g.drawText("TANK MOD", rows.removeFromBottom(textRow), juce::Justification::bottomLeft, true);
}

void drawDyn(juce::Graphics& g, juce::Rectangle<float> plot, OrvikProcessor& proc)
{
    const DynPicture picture = DynPicture::read(proc.apvts);
    const float c = picture.compress;
    const float d = picture.drive;
    const float thr = picture.thresholdDb;
    // Makeup gain rises by 5.8 dB per unit of compression.
    const float makeup = 5.8f * c;
    // k sets how hard the saturation curve bends: 1 with no drive, 3 with drive 1.
    const float k = 2.0f * d + 1.0f;

    // -48 .. 0 dB on both axes.
    const auto xOf = [&plot](float dBin) { return plot.getX() + (dBin + 48.0f) * plot.getWidth() / 48.0f; };
    const auto yOf = [&plot](float dBout) {
        return plot.getBottom() - (juce::jlimit(-48.0f, 0.0f, dBout) + 48.0f) * plot.getHeight() / 48.0f;
    };

    juce::Path transfer;
    for (int i = 0; i <= 96; ++i) {
        const float in = -48.0f + static_cast<float>(i) * 48.0f / 96.0f;
        // Above the threshold the ratio is 4:1, so an input of -10 dB with a -20 dB threshold
        // comes out at -20 + 2.5 = -17.5 dB.
        float out = (c > 0.001f && in > thr) ? thr + (in - thr) * 0.25f : in;
        out = out + makeup;
        if (d > 0.001f)
            out = 48.0f * std::tanh((out + 48.0f) / 48.0f * k) / std::tanh(k) - 48.0f;
        extend(transfer, i == 0, xOf(in), yOf(out));
    }

    g.setColour(col::screenDim.withAlpha(0.4f));
    // The faint diagonal is the unity line, for comparing the curve with no processing.
    g.drawLine(plot.getX(), plot.getBottom(), plot.getRight(), plot.getY(), 1.0f);
    g.setColour(col::teal);
    g.strokePath(transfer, juce::PathStrokeType(2.0f));

    const float inDb = peakDb(proc.inputPeak.load(), -48.0f);
    g.setColour(col::amber);
    // The current input peak rides along the bottom edge, clamped to the plot's range.
    g.fillEllipse(xOf(juce::jlimit(-48.0f, 0.0f, inDb)) - 4.0f, plot.getBottom() - 8.0f, 8.0f, 8.0f);

    g.setColour(col::screenDim);
    g.setFont(FontOptions(11.0f, juce::Font::bold));
    g.drawText("INPUT  >  REVERB", juce::Rectangle<float>(plot).removeFromTop(textRow),
               juce::Justification::topLeft, true);
}

void drawGlobal(juce::Graphics& g, juce::Rectangle<float> plot, OrvikProcessor& proc)
{
    const float peaks[] = { proc.inputPeak.load(), proc.outputPeak.load() };
    const char* labels[] = { "IN", "OUT" };

    // An 18% margin on each side leaves the two meters in the middle, each in a 22%-inset half.
    auto bars = plot.reduced(0.18f * plot.getWidth(), 6.0f);
    const float slot = bars.getWidth() / 2.0f;
    for (int i = 0; i < 2; ++i) {
        auto bar = bars.removeFromLeft(slot).reduced(0.22f * slot, 0.0f);
        const auto label = bar.removeFromBottom(16.0f);

        g.setColour(col::screenDim.withAlpha(0.3f));
        g.fillRoundedRectangle(bar, 3.0f);

        g.setColour(meterIsHot(peaks[i]) ? col::coral : col::teal);
        const float frac = meterFraction(peaks[i]);
        const float top = bar.getBottom() - frac * bar.getHeight();
        // std::max stops a fraction above 1 from giving a negative height.
        g.fillRoundedRectangle(bar.getX(), top, bar.getWidth(), std::max(0.0f, bar.getBottom() - top), 3.0f);

        g.setColour(col::screenDim);
        g.setFont(FontOptions(11.0f, juce::Font::bold));
        g.drawText(labels[i], label, juce::Justification::centred, true);
    }
}

} // namespace

TonePicture TonePicture::read(juce::AudioProcessorValueTreeState& apvts)
{
    TonePicture p {};
    p.lowCut = rawValue(apvts, "lowCut");
    p.highCut = rawValue(apvts, "highCut");
    p.tilt = rawValue(apvts, "tilt");
    p.dampHz = curves::dampHz(rawValue(apvts, "hiDamp"));
    return p;
}

ModPicture ModPicture::read(juce::AudioProcessorValueTreeState& apvts)
{
    ModPicture p {};
    p.fxType = static_cast<int>(rawValue(apvts, "fxType"));
    p.fxDepth = rawValue(apvts, "fxDepth");
    p.fxHz = curves::fxRateHz(rawValue(apvts, "fxRate"));
    // Stored in radians per second: the curve's rate times 0.15 gives Hz, which drawMod multiplies
    // by seconds inside the sine.
    p.tankW = curves::modRate(rawValue(apvts, "tankRate")) * 0.15f * twoPi;
    p.tankMod = rawValue(apvts, "tankMod");
    return p;
}

DynPicture DynPicture::read(juce::AudioProcessorValueTreeState& apvts)
{
    DynPicture p {};
    p.compress = rawValue(apvts, "compress");
    p.drive = rawValue(apvts, "drive");
    p.thresholdDb = curves::compressThresholdDb(p.compress);
    return p;
}

void Screen::drawGraphic(juce::Graphics& g, juce::Rectangle<float> area)
{
    // The raw parameter value is truncated to pick the algorithm for the decay display.
    const int algorithm = static_cast<int>(rawValue(proc->apvts, "algorithm"));

    g.setColour(col::screenDim.withAlpha(0.25f));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);

    const auto plot = area.reduced(10.0f, 12.0f);

    g.setColour(col::screenDim.withAlpha(0.12f));
    // Grid lines at a quarter, half and three quarters, skipped when the plot has no width or
    // height.
    for (int i = 1; i <= 3; ++i) {
        const float fi = static_cast<float>(i);
        if (plot.getRight() > plot.getX())
            g.drawHorizontalLine(static_cast<int>(plot.getY() + plot.getHeight() * fi / 4.0f), plot.getX(),
                                 plot.getRight());
        if (plot.getBottom() > plot.getY())
            g.drawVerticalLine(static_cast<int>(plot.getX() + plot.getWidth() * fi / 4.0f), plot.getY(),
                               plot.getBottom());
    }

    // Out-of-range pages show the nearest one.
    const int shown = juce::jlimit(0, numPages - 1, page);
    switch (shown) {
    case 0:
    // The first two pages share the decay display; the flag tells it which of the two it is
    // drawing.
    case 1: DecayDisplay(plot, algorithm, DecaySettings::read(proc->apvts)).draw(g, shown == 1); break;
    case 2: drawTone(g, plot, TonePicture::read(proc->apvts)); break;
    case 3: drawMod(g, plot, ModPicture::read(proc->apvts)); break;
    case 4: drawDyn(g, plot, *proc); break;
    // The last page and anything clamped to it show the level meters.
    default: drawGlobal(g, plot, *proc); break;
    }
}

} // namespace oqui
