/*
 * Draws the editor's glass display from the processor's live state and records where the header
 * and tabs landed so clicks can be routed. refresh builds a Shown snapshot from the processor and
 * from the screen's own page, knob and message fields, compares it with the last one, and repaints
 * only on a difference. paint rebuilds the same snapshot and marks the screen stale if it differs,
 * so a paint caused elsewhere still leads to a corrected repaint on the next tick. paint lays out
 * the header, page tabs, status strip, slot cells, the page graphic (via drawGraphic) and the
 * overlays. mouseUp relies on the hit areas written by the latest paint, so before the first paint
 * every area is empty and clicks do nothing.
 */
#include "editor/screen.h"

#include "editor/clock.h"
#include "editor/compat.h"
#include "editor/page_content.h"
#include "editor/palette.h"
#include "plugin/choices.h"
#include "plugin/plugin_processor.h"

#include <cmath>
#include <cstring>

namespace oqui {

namespace {

using juce::Justification;
using Rect = juce::Rectangle<float>;

// The highest page index, used to clamp both the stored page and a page computed from a click.
constexpr int lastPage = numPages - 1;

// The bezel's blue-grey, lit from above.
constexpr juce::uint32 bezelTop = 0xff2c3a58;
constexpr juce::uint32 bezelBottom = 0xff060a12;

// The last argument asks JUCE to shorten text that does not fit with an ellipsis, so long names
// never spill out of their box.
void text(juce::Graphics& g, const juce::String& s, Rect area, Justification justification)
{
    g.drawText(s, area, justification, true);
}

// Clamped to 0 .. 4 because the result indexes drawLoop's five-entry name and colour tables; a
// published value outside that range shows as the nearest end.
int looperState(const OrvikProcessor& processor)
{
    return juce::jlimit(0, 4, processor.engine.looper.publishedState.load());
}

// The recording indicator is dimmed during every other blink interval.
bool recordingDimmed(int state, juce::uint32 now)
{
    // With recordBlinkMs 300, now 650 gives 650 / 300 = 2, an even interval, so the dot is lit;
    // now 900 gives 3, so it is dimmed.
    return state == oq::recording && (now / Screen::recordBlinkMs) % 2u == 1u;
}

// Used by Shown's equality so that float fields and the live-value block compare byte for byte.
bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

} // namespace

// The page is stored unclamped, so changing page to an out-of-range value still counts as a
// change.
struct Screen::Shown {
    int page = 0;
    int program = 0;
    LiveValues values {};
    int looperState = 0;
    int looperLength = 0;
    int looperPosition = 0;
    int looperCapacity = 0;
    float looperRate = 0.0f;
    float inputPeak = 0.0f; // on the pages that draw them, else 0
    float outputPeak = 0.0f;
    int touchedKnob = -1;
    bool recordingDimmed = false;
    juce::String message; // while it shows, else empty

    // Floats compare by their bits: a NaN equals itself, and -0 differs from 0.
    bool operator==(const Shown& o) const
    {
        // The whole LiveValues block is compared as one run of bytes, so a change in any single
        // live value forces a repaint. The message compares by its text.
        return page == o.page && program == o.program && sameBits(values.data(), o.values.data(), sizeof(values))
            && looperState == o.looperState && looperLength == o.looperLength && looperPosition == o.looperPosition
            && looperCapacity == o.looperCapacity && sameBits(&looperRate, &o.looperRate, sizeof(float))
            && sameBits(&inputPeak, &o.inputPeak, sizeof(float)) && sameBits(&outputPeak, &o.outputPeak, sizeof(float))
            && touchedKnob == o.touchedKnob && recordingDimmed == o.recordingDimmed && message == o.message;
    }
};

// lastShown starts as a default snapshot and stale starts true, so the first refresh always
// repaints whatever the processor holds.
Screen::Screen(OrvikProcessor& processor) : proc(&processor), lastShown(std::make_unique<Shown>()) {}

Screen::~Screen() = default;

// For example, with activeKnobTime 4294967000 and now 200, now - activeKnobTime wraps to 496,
// which is under readoutMs, so the knob still counts as touched. The range check keeps activeKnob
// usable as an index into a page's slots.
int Screen::touchedKnob(juce::uint32 now) const
{
    // Unsigned differences stay right across the counter's wrap.
    const bool touched
        = activeKnob >= 0 && activeKnob < slotsPerPage && (juce::uint32)(now - activeKnobTime) < readoutMs;
    return touched ? activeKnob : -1;
}

bool Screen::messageShows(juce::uint32 now) const
{
    // An empty message never shows. The text is kept after messageMs has passed; it simply stops
    // showing.
    return message.isNotEmpty() && (juce::uint32)(now - messageTime) < messageMs;
}

// Reads exactly what paint draws from, so equal snapshots mean an identical picture.
Screen::Shown Screen::shown(juce::uint32 now) const
{
    const auto& looper = proc->engine.looper;
    Shown s;
    s.page = page;
    s.program = proc->getCurrentProgram();
    s.values = proc->readLiveValues();
    s.looperState = looperState(*proc);
    s.looperLength = looper.publishedLength.load();
    s.looperPosition = looper.publishedPosition.load();
    s.looperCapacity = looper.getCapacity();
    s.looperRate = looper.getLoopSampleRate();
    // DYN marks the input peak; GLOBAL draws both.
    const int graphicPage = juce::jlimit(0, lastPage, page);
    // Peaks are left at 0 on the other pages, so meters that move while those pages are up cause
    // no repaints.
    if (graphicPage >= 4)
        s.inputPeak = proc->inputPeak.load();
    if (graphicPage == 5)
        s.outputPeak = proc->outputPeak.load();
    s.touchedKnob = touchedKnob(now);
    s.recordingDimmed = recordingDimmed(s.looperState, now);
    if (messageShows(now))
        s.message = message;
    return s;
}

// stale forces a repaint even when the snapshot matches, because a paint since the last refresh
// drew something else. The snapshot is stored before repaint, which only schedules the paint.
bool Screen::refresh(juce::uint32 now)
{
    Shown current = shown(now);
    if (!stale && current == *lastShown)
        return false;
    *lastShown = std::move(current);
    stale = false;
    repaint();
    return true;
}

// The immediate repaint leaves lastShown untouched, so paint finds its snapshot differs, marks the
// screen stale, and the next refresh repaints and records the message.
void Screen::showMessage(const juce::String& text)
{
    message = text;
    messageTime = nowMs();
    repaint();
}

void Screen::paint(juce::Graphics& g)
{
    // Anything drawn from other than what refresh last asked for (a repaint
    // of another cause, a value that moved since) makes the next refresh
    // draw again.
    if (!(shown(nowMs()) == *lastShown))
        stale = true;

    auto& apvts = proc->apvts;
    const int alg = algorithmIndex(apvts);
    const int program = proc->getCurrentProgram();
    // The editor keeps the page in range; a stray value must still never
    // index the page table.
    const int shownPage = juce::jlimit(0, lastPage, page);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour(juce::Colours::black.withAlpha(0.25f));
    // A translucent copy of the bezel shape, 3 px lower, acts as a drop shadow.
    g.fillRoundedRectangle({ 0.0f, 3.0f, w, h }, bezelCorner);

    // The glass sits 9 px inside the component; its 9 px corner radius is why the bezel frame
    // below is 18 px wide.
    const Rect inner = getLocalBounds().toFloat().reduced(9.0f);
    {
        // The opaque glass covers the bezel's middle; only its frame, wide
        // enough for the glass's round corners, needs the gradient.
        const juce::Graphics::ScopedSaveState state(g);
        // The saved state restores the clip when this block ends, so later drawing reaches the
        // middle again.
        g.excludeClipRegion(getLocalBounds().reduced(18));
        g.setGradientFill({ juce::Colour(bezelTop), 0.0f, 0.0f, juce::Colour(bezelBottom), 0.0f, h, false });
        g.fillRoundedRectangle({ 0.0f, 0.0f, w, h }, bezelCorner);
    }

    g.setGradientFill({ col::screenBg.brighter(0.15f), inner.getCentreX(), inner.getY(), col::screenBg.darker(0.35f),
                        inner.getCentreX(), inner.getBottom(), false });
    g.fillRoundedRectangle(inner, 9.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(inner, 9.0f, 2.0f);

    Rect content = inner.reduced(16.0f, 12.0f);
    // A 48 px header band is taken off the top; everything below is carved from what remains of
    // content.
    Rect header = content.removeFromTop(48.0f);

    // Header: program number, program name, algorithm.
    const Rect numberBox = header.removeFromLeft(58.0f).withSizeKeepingCentre(54.0f, 30.0f);
    g.setColour(col::amber);
    g.drawRoundedRectangle(numberBox, 5.0f, 1.5f);
    g.setFont(FontOptions(16.0f, juce::Font::bold));
    // Shown one-based and padded to three digits: program 6 becomes "007".
    text(g, juce::String(program + 1).paddedLeft('0', 3), numberBox, Justification::centred);

    header.removeFromLeft(10.0f);
    Rect algorithmBlock = header.removeFromRight(180.0f);
    // Stored for mouseUp, which fires onAlgorithmClick inside it.
    algorithmArea = algorithmBlock.toNearestInt();
    g.setColour(col::teal);
    g.setFont(FontOptions(18.0f, juce::Font::bold));
    text(g, choices::algorithms[alg].toUpperCase() + utf8(" \xe2\x96\xbe"), algorithmBlock.removeFromTop(26.0f),
         Justification::bottomRight);
    g.setColour(col::screenDim);
    g.setFont(FontOptions(11.0f, juce::Font::plain));
    text(g, choices::algorithmBlurbs[alg], algorithmBlock, Justification::topRight);

    const Rect nameBlock = header;
    const juce::Font nameFont = FontOptions(24.0f, juce::Font::bold);
    const juce::String name = proc->getProgramName(program);
    g.setColour(col::screenInk);
    g.setFont(nameFont);
    text(g, name, nameBlock, Justification::centredLeft);
    // The name's measured width places the marker 8 px after the name. It is clamped to 14 px
    // short of the block's right edge, so a 320 px name in a 300 px block puts the marker at 286
    // px.
    const float tw = getStringBounds(nameFont, name).getWidth();
    g.setColour(col::screenDim);
    g.setFont(FontOptions(12.0f, juce::Font::plain));
    text(g, utf8("\xe2\x96\xbe"),
         { nameBlock.getX() + juce::jmin(tw + 8.0f, nameBlock.getWidth() - 14.0f), nameBlock.getY(), 14.0f,
           nameBlock.getHeight() },
         Justification::centredLeft);
    // The whole name block is the click target, not just the drawn text.
    presetArea = nameBlock.toNearestInt();

    // Page tabs.
    content.removeFromTop(6.0f);
    Rect tabs = content.removeFromTop(22.0f);
    pagesArea = tabs.toNearestInt();
    // Every tab gets an equal share; mouseUp reverses this division to turn a click position back
    // into a tab.
    const float tabWidth = tabs.getWidth() / (float) numPages;
    g.setFont(FontOptions(10.5f, juce::Font::bold));
    for (int i = 0; i < numPages; ++i) {
        const Rect tab = tabs.removeFromLeft(tabWidth).reduced(2.5f, 0.0f);
        if (i == shownPage) {
            g.setColour(col::amber);
            g.fillRoundedRectangle(tab, 4.0f);
            g.setColour(col::screenBg);
        } else {
            g.setColour(col::screenDim.withAlpha(0.6f));
            g.drawRoundedRectangle(tab, 4.0f, 1.0f);
            g.setColour(col::screenDim);
        }
        text(g, choices::pages[i], tab, Justification::centred);
    }

    // Status strip: the looper, then a pill per switch that is on.
    Rect strip = content.removeFromBottom(22.0f);
    content.removeFromBottom(6.0f);
    // Switch parameters count as on above 0.5.
    const bool bypassOn = rawValue(apvts, "bypass") > 0.5f;
    const bool freezeOn = rawValue(apvts, "freeze") > 0.5f;
    const bool killDryOn = rawValue(apvts, "killDry") > 0.5f;
    const int pills = (int) bypassOn + (int) freezeOn + (int) killDryOn;
    // The looper strip leaves 8 px plus 72 px for each shown pill. With two pills it loses 152 px;
    // jmax keeps the width from going negative.
    drawLoop(g, { strip.getX(), strip.getY(), juce::jmax(0.0f, strip.getWidth() - (8.0f + 72.0f * (float) pills)),
                  strip.getHeight() });
    const struct {
        bool on;
        const char* label;
        juce::Colour colour;
    } pillRows[] = { { bypassOn, "BYPASS", col::screenDim },
                     { freezeOn, "FREEZE", col::amber },
                     { killDryOn, "KILL DRY", col::coral } };
    g.setFont(FontOptions(11.0f, juce::Font::bold));
    for (const auto& p : pillRows) {
        if (!p.on)
            continue;
        // Pills are cut from the right in table order, so BYPASS takes the rightmost place when it
        // is on.
        const Rect pill = strip.removeFromRight(72.0f).reduced(3.0f, 1.0f);
        g.setColour(p.colour);
        g.fillRoundedRectangle(pill, 3.0f);
        g.setColour(col::screenBg);
        text(g, p.label, pill, Justification::centred);
    }

    // Read once so that the knob readout and the message test use the same instant.
    const juce::uint32 now = nowMs();
    const int touched = touchedKnob(now);

    // Slot cells around the page graphic.
    content.removeFromTop(8.0f);
    // Each side column takes 26% of the width; the graphic gets what is left in the middle.
    const float columnWidth = content.getWidth() * 0.26f;
    Rect left = content.removeFromLeft(columnWidth);
    Rect right = content.removeFromRight(columnWidth);
    const float half = left.getHeight() * 0.5f;

    // Draws a slot's label, value and a bar whose fill is the parameter's normalized value.
    // Right-hand cells fill from the right edge, so bars grow outward from the graphic. If the id
    // names no parameter, only the empty trough is drawn.
    const auto cell = [&](Rect r, int slot, bool rightAligned) {
        const char* id = pageParams[shownPage][slot];
        const bool highlighted = touched == slot;
        const Rect block = r.withSizeKeepingCentre(r.getWidth(), 52.0f);
        const Justification justification = rightAligned ? Justification::centredRight : Justification::centredLeft;
        g.setColour(highlighted ? col::amber : col::screenDim);
        g.setFont(FontOptions(11.0f, juce::Font::bold));
        text(g, slotLabel(id, alg, apvts).toUpperCase(), block.withHeight(16.0f), justification);
        g.setColour(col::screenInk);
        g.setFont(FontOptions(18.0f, juce::Font::bold));
        text(g, slotValue(id, alg, apvts), { block.getX(), block.getY() + 16.0f, block.getWidth(), 26.0f },
             justification);
        const Rect trough { block.getX(), block.getY() + 42.0f, block.getWidth(), 5.0f };
        g.setColour(col::screenDim.withAlpha(0.35f));
        g.fillRoundedRectangle(trough, 2.0f);
        if (auto* parameter = apvts.getParameter(id)) {
            const float filled = juce::jmax(0.0f, block.getWidth() * parameter->getValue());
            g.setColour(highlighted ? col::amber : col::teal);
            const Rect bar = rightAligned ? trough.withLeft(trough.getRight() - filled) : trough.withWidth(filled);
            g.fillRoundedRectangle(bar, 2.0f);
        }
    };
    // Slots 0 and 1 go top and bottom on the left, slots 2 and 3 top and bottom on the right;
    // touchedKnob uses the same numbering.
    cell(left.removeFromTop(half), 0, false);
    cell(right.removeFromTop(half), 2, true);
    cell(left.removeFromTop(half), 1, false);
    cell(right.removeFromTop(half), 3, true);

    const Rect graphicArea = content.reduced(10.0f, 0.0f);
    {
        const juce::Graphics::ScopedSaveState state(g);
        // The saved state keeps drawGraphic's colours, fonts and clipping from leaking into the
        // overlays drawn after it.
        drawGraphic(g, graphicArea);
    }

    // Knob readout: the touched slot, large.
    if (touched >= 0) {
        const char* id = pageParams[shownPage][touched];
        const Rect box = graphicArea.withSizeKeepingCentre(graphicArea.getWidth() * 0.88f, 76.0f);
        g.setColour(col::screenBg.withAlpha(0.93f));
        g.fillRoundedRectangle(box, 8.0f);
        g.setColour(col::amber);
        g.drawRoundedRectangle(box, 8.0f, 1.5f);
        g.setFont(FontOptions(12.0f, juce::Font::bold));
        text(g, slotLabel(id, alg, apvts).toUpperCase(), box.withHeight(26.0f), Justification::centredBottom);
        g.setColour(col::screenInk);
        g.setFont(FontOptions(28.0f, juce::Font::bold));
        text(g, slotValue(id, alg, apvts), { box.getX(), box.getY() + 26.0f, box.getWidth(), 50.0f },
             Justification::centred);
    }

    if (messageShows(now)) {
        // The message box is at most 420 px wide, shrinks to 40 px less than the glass on narrow
        // screens, and never goes below 0.
        const Rect box = inner.withSizeKeepingCentre(juce::jlimit(0.0f, 420.0f, inner.getWidth() - 40.0f), 54.0f);
        g.setColour(col::screenBg.withAlpha(0.95f));
        g.fillRoundedRectangle(box, 8.0f);
        g.setColour(col::teal);
        g.drawRoundedRectangle(box, 8.0f, 1.5f);
        g.setColour(col::screenInk);
        g.setFont(FontOptions(19.0f, juce::Font::bold));
        text(g, message, box, Justification::centred);
    }

    // Glass reflection over everything.
    g.setGradientFill({ juce::Colours::white.withAlpha(0.07f), inner.getX(), inner.getY(),
                        juce::Colours::white.withAlpha(0.0f), inner.getX() + 0.45f * inner.getWidth(),
                        inner.getY() + 0.5f * inner.getHeight(), false });
    // The highlight is a triangle from the glass's top-left corner spanning 60% of its width and
    // 70% of its height. The gradient fades it out before it reaches those far edges.
    juce::Path reflection;
    reflection.addTriangle(inner.getX(), inner.getY(), inner.getX() + 0.6f * inner.getWidth(), inner.getY(),
                           inner.getX(), inner.getY() + 0.7f * inner.getHeight());
    g.fillPath(reflection);
}

void Screen::drawLoop(juce::Graphics& g, juce::Rectangle<float> area)
{
    static constexpr const char* names[] = { "LOOP EMPTY", "RECORDING", "PLAYING", "OVERDUB", "STOPPED" };
    const juce::Colour stateColour[] = { col::screenDim, col::coral, col::green, col::amber, col::screenDim };

    const auto& looper = proc->engine.looper;
    const int state = looperState(*proc);
    const float rate = looper.getLoopSampleRate();
    // A zero rate gives 0 instead of dividing by zero; 96000 samples at 48000 Hz gives 2.0 s.
    const auto seconds = [rate](int samples) { return rate > 0.0f ? (float) samples / rate : 0.0f; };
    const float lengthSeconds = seconds(looper.publishedLength.load());
    const float positionSeconds = seconds(looper.publishedPosition.load());
    const juce::uint32 now = nowMs();

    // Only the dot blinks, dropping to 30% alpha in the dimmed half of each blink period.
    const juce::Colour c = stateColour[state].withAlpha(recordingDimmed(state, now) ? 0.3f : 1.0f);
    g.setColour(c);
    g.fillEllipse(area.getX() + 1.0f, area.getCentreY() - 4.0f, 8.0f, 8.0f);

    g.setFont(FontOptions(11.0f, juce::Font::bold));
    const Rect nameBlock = area.removeFromLeft(96.0f);
    // The text starts 14 px in to clear the 8 px state dot.
    text(g, names[state],
         { nameBlock.getX() + 14.0f, area.getY(), juce::jmax(0.0f, nameBlock.getWidth() - 14.0f), area.getHeight() },
         Justification::centredLeft);

    const Rect lengthBox = area.removeFromRight(58.0f);
    g.setColour(col::screenDim);
    // Shown with one decimal, for example "2.0 s", and as "--" while the loop is empty.
    text(g, state == oq::empty ? juce::String("--") : juce::String(lengthSeconds, 1) + " s", lengthBox,
         Justification::centredRight);

    const Rect bar = area.reduced(6.0f, 0.0f).withSizeKeepingCentre(area.getWidth() - 12.0f, 6.0f);
    // With no room left after the margins, no bar is drawn at all.
    if (bar.getWidth() <= 0.0f)
        return;
    g.setColour(col::screenDim.withAlpha(0.3f));
    g.fillRoundedRectangle(bar, 3.0f);

    // While recording, the bar shows how much of the capacity the loop has used: 12 s of 60 s
    // fills 0.2 of it.
    if (state == oq::recording) {
        const float capacity = seconds(looper.getCapacity());
        const float f = capacity > 0.0f ? juce::jlimit(0.0f, 1.0f, lengthSeconds / capacity) : 0.0f;
        g.setColour(col::coral);
        g.fillRoundedRectangle(bar.withWidth(juce::jmax(0.0f, bar.getWidth() * f)), 3.0f);
    } else if (lengthSeconds > 0.0f) {
        const float f = juce::jlimit(0.0f, 1.0f, positionSeconds / lengthSeconds);
        g.setColour(stateColour[state].withAlpha(0.55f));
        g.fillRoundedRectangle(bar.withWidth(juce::jmax(0.0f, bar.getWidth() * f)), 3.0f);
        if (state == oq::playing || state == oq::overdub) {
            g.setColour(stateColour[state]);
            g.fillEllipse(bar.getX() + bar.getWidth() * f - 5.0f, bar.getY() - 2.0f, 10.0f, 10.0f);
        }
    }
}

// Areas are tested in order (preset, algorithm, pages) and the first match wins. A missing
// callback lets the click fall through to the next area.
void Screen::mouseUp(const juce::MouseEvent& e)
{
    const juce::Point<int> p = e.getPosition();
    if (presetArea.contains(p) && onPresetClick) {
        onPresetClick();
    } else if (algorithmArea.contains(p) && onAlgorithmClick) {
        onAlgorithmClick();
    } else if (pagesArea.contains(p) && onPageClick) {
        // If there were six pages, a click 350 px into a 600 px strip would give 350 * 6 / 600 =
        // 3. jmax avoids a division by zero before the first paint, and the clamp handles clicks
        // on the far edge.
        const int index = ((p.x - pagesArea.getX()) * numPages) / juce::jmax(1, pagesArea.getWidth());
        onPageClick(juce::jlimit(0, lastPage, index));
    }
}

} // namespace oqui
