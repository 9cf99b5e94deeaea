#include "editor/compat.h"
#include "editor/levels.h"
#include "editor/palette.h"
#include "editor/plugin_editor.h"

#include "plugin/plugin_processor.h"

#include <cmath>

namespace {

// The meters' dark blue trough.
constexpr juce::uint32 meterTrough = 0xff0d1526;
// The logo planet's glow: a light blue from a quarter alpha to none.
constexpr juce::uint32 glowCentre = 0x40a8c8ff;
constexpr juce::uint32 glowEdge = 0x00a8c8ff;

// One level meter: caption, trough, and a bar linear in dB.
void drawMeter(juce::Graphics& g, juce::Rectangle<int> row, float level, const juce::String& label)
{
    g.setColour(oqui::col::faint);
    g.setFont(oqui::FontOptions(10.0f, juce::Font::bold));
    g.drawText(label, row.removeFromLeft(30).toFloat(), juce::Justification::centredLeft, true);

    const auto bar = row.toFloat();
    g.setColour(juce::Colour(meterTrough));
    g.fillRoundedRectangle(bar, 3.0f);
    g.setColour(juce::Colours::black.withAlpha(0.15f));
    g.drawRoundedRectangle(bar, 3.0f, 1.0f);

    const oqui::MeterLook look = oqui::meterLook(level);
    g.setColour(look.hot ? oqui::col::coral : oqui::col::teal);
    g.fillRoundedRectangle(bar.getX(), bar.getY(), std::max(0.0f, bar.getWidth() * look.fill), bar.getHeight(), 3.0f);
}

// Leaves out of g's clip what an opaque rounded rectangle with this corner
// size, drawn later on whole-pixel bounds, will cover completely: the cross
// between its corners, less a pixel at the edges, which the renderer may not
// cover in full. What is drawn there first would never show, and every
// repaint of the screen would pay for it.
void skipCovered(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    const auto whole = area.toNearestInt();
    if (whole.toFloat() != area)
        return;
    const int c = (int) std::ceil(corner) + 1;
    g.excludeClipRegion(whole.reduced(c, 1));
    g.excludeClipRegion(whole.reduced(1, c));
}

} // namespace

void OrvikEditor::paint(juce::Graphics& g)
{
    // The screen, painted over us, covers its bounds with an opaque bezel
    // but for the four rounded corners.
    if (screen.isVisible())
        skipCovered(g, screen.getBounds().toFloat(), oqui::Screen::bezelCorner);

    auto panel = getLocalBounds().toFloat().reduced(16.0f);
    panel.removeFromBottom(4.0f);
    faceArea = { panel.getX(), panel.getY(), panel.getWidth(), std::max(0.0f, panel.getHeight() - 14.0f) };

    {
        const juce::Graphics::ScopedSaveState saved(g);
        skipCovered(g, panel, 20.0f);
        g.fillAll(oqui::col::table);

        // Soft shadow: stacked translucent layers, darkest nearest the panel.
        g.setColour(juce::Colours::black.withAlpha(0.08f));
        for (int n = 8; n >= 1; --n) {
            const float d = 1.5f * static_cast<float>(n);
            g.fillRoundedRectangle(panel.getX() + 4.0f - d, panel.getY() + 8.0f - d,
                                   std::max(0.0f, panel.getWidth() + 2.0f * d),
                                   std::max(0.0f, panel.getHeight() + 2.0f * d), 22.0f);
        }
    }

    {
        // The wall below the front plate darkens towards the table.
        const juce::Graphics::ScopedSaveState saved(g);
        skipCovered(g, faceArea, 18.0f);
        g.setGradientFill(juce::ColourGradient(oqui::col::wall, panel.getX(), panel.getBottom() - 14.0f,
                                               oqui::col::wall.darker(0.45f), panel.getX(), panel.getBottom(),
                                               false));
        g.fillRoundedRectangle(panel, 20.0f);
    }

    g.setGradientFill(juce::ColourGradient(oqui::col::panel.brighter(0.06f), faceArea.getX(), faceArea.getY(),
                                           oqui::col::panelDark, faceArea.getRight(), faceArea.getBottom(), false));
    g.fillRoundedRectangle(faceArea, 18.0f);

    if (grainImage.isValid()) {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path face;
        face.addRoundedRectangle(faceArea, 18.0f);
        g.reduceClipRegion(face);
        g.setOpacity(1.0f); // the image's own alpha, unscaled by the last fill
        g.drawImageAt(grainImage, 0, 0);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.9f), faceArea.getX(), faceArea.getY(),
                                           juce::Colours::black.withAlpha(0.25f), faceArea.getRight(),
                                           faceArea.getBottom(), false));
    g.drawRoundedRectangle(faceArea.reduced(1.0f), 18.0f, 2.0f);

    const auto centre = faceArea.getCentre();
    for (const auto corner : { faceArea.getTopLeft(), faceArea.getTopRight(), faceArea.getBottomLeft(),
                               faceArea.getBottomRight() }) {
        const float cx = corner.x + (corner.x < centre.x ? 18.0f : -18.0f);
        const float cy = corner.y + (corner.y < centre.y ? 18.0f : -18.0f);
        g.setColour(juce::Colours::black.withAlpha(0.25f));
        g.fillEllipse(cx - 6.0f, cy - 5.0f, 14.0f, 14.0f);
        const juce::Rectangle<float> head(cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
        juce::Path headPath;
        headPath.addEllipse(head);
        oqui::fillMetal(g, headPath, head, 1.0f);
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.drawLine(cx - 4.0f, cy, cx + 4.0f, cy, 1.6f);
        g.drawLine(cx, cy - 4.0f, cx, cy + 4.0f, 1.6f);
    }

    const auto logo = logoArea.toFloat();
    const juce::Point<float> pc(logo.getX() + 26.0f, logo.getY() + logo.getHeight() * 0.5f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(glowCentre), pc.x, pc.y, juce::Colour(glowEdge),
                                           pc.x + 34.0f, pc.y, true));
    g.fillEllipse(pc.x - 34.0f, pc.y - 34.0f, 68.0f, 68.0f);
    if (planetImage.isValid()) {
        g.setOpacity(1.0f);
        g.drawImage(planetImage, juce::Rectangle<float>(pc.x - 23.0f, pc.y - 23.0f, 46.0f, 46.0f),
                    juce::RectanglePlacement::stretchToFit);
    }

    const juce::Font wordFont = oqui::FontOptions(32.0f, juce::Font::bold);
    g.setColour(oqui::col::ink);
    g.setFont(wordFont);
    g.drawText("ORVIK",
        juce::Rectangle<float>(
            logo.getX() + 60.0f, logo.getY(), std::max(0.0f, logo.getWidth() - 60.0f), logo.getHeight()),
        juce::Justification::centredLeft, true);
    // Measured, so the letter and the tagline follow the word in any font.
    const float tw = oqui::getStringBounds(wordFont, "ORVIK").getWidth();
    g.setColour(oqui::col::coral);
    g.drawText("Q", juce::Rectangle<float>(logo.getX() + 64.0f + tw, logo.getY(),
                                           std::max(0.0f, logo.getWidth() - 64.0f - tw), logo.getHeight()),
               juce::Justification::centredLeft, true);
    g.setColour(oqui::col::faint);
    g.setFont(oqui::FontOptions(12.0f, juce::Font::plain));
    g.drawText("modular reverb system",
               juce::Rectangle<float>(logo.getX() + 94.0f + tw, logo.getY(),
                                      std::max(0.0f, logo.getWidth() - 94.0f - tw), logo.getHeight()),
               juce::Justification::centredLeft, true);

    auto meters = meterArea;
    const auto inRow = meters.removeFromTop(10);
    meters.removeFromTop(8);
    const auto outRow = meters.removeFromTop(10);
    drawMeter(g, inRow, inLevel, "IN");
    drawMeter(g, outRow, outLevel, "OUT");

    g.setColour(oqui::col::ink);
    g.setFont(oqui::FontOptions(12.0f, juce::Font::bold));
    g.drawText("PRESET", presetLabelArea.toFloat(), juce::Justification::centred, true);

    // An engraved groove above the footswitches: dark line, light line.
    const float left = faceArea.getX() + 40.0f;
    const float right = faceArea.getRight() - 40.0f;
    if (right > left) {
        g.setColour(juce::Colours::black.withAlpha(0.12f));
        g.drawHorizontalLine(looperArea.getY() - 6, left, right);
        g.setColour(juce::Colours::white.withAlpha(0.7f));
        g.drawHorizontalLine(looperArea.getY() - 5, left, right);
    }
}
