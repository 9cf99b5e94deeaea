// Page knobs: slot captions and value texts, layout, texts, re-binding and
// when the knob reports a touch.
#include "editor/compat.h"
#include "editor/look_and_feel.h"
#include "editor/page_content.h"
#include "editor/page_knob.h"
#include "plugin/choices.h"
#include "plugin/plugin_processor.h"
#include "widgets_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace widgets;
using oqui::pageParams;
using oqui::slotLabel;
using oqui::slotValue;

namespace {

class WidgetsPageKnobBound : public ::testing::Test {
protected:
    // Sets a parameter in its own units through the host path (convertTo0to1, then
    // setValueNotifyingHost), then reads the raw value back to confirm it landed. An unknown id
    // records a fatal failure and returns before anything is touched.
    void set(const char* id, float value)
    {
        auto* param = processor.apvts.getParameter(id);
        ASSERT_NE(param, nullptr) << id;
        param->setValueNotifyingHost(param->convertTo0to1(value));
        // The tolerance grows with the value: 1e-4 for anything up to 1, but 1e-4 × 16000 = 1.6
        // for a 16000 Hz cutoff. Quantised or skewed ranges therefore still pass.
        ASSERT_NEAR(raw(id), value, 1e-4f * juce::jmax(1.0f, std::abs(value))) << id;
    }

    float raw(const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }

    // Snapshots every processor parameter's normalised value in parameter order. Comparing two
    // snapshots with == shows whether any parameter moved at all.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back(p->getValue());
        return values;
    }

    // The fixture owns a whole processor, so each test starts from the processor's own default
    // state; apvts is a shorthand reference into it.
    OrvikProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;
};

// Counts every value change the slider reports, whatever caused it. This measures slider movement
// separately from the knob's onChange.
struct ValueCounter : juce::Slider::Listener {
    void sliderValueChanged(juce::Slider*) override { ++count; }
    int count = 0;
};

} // namespace

// Pins the six pages × four slot ids exactly, page by page, and checks that the page count equals
// the size of the shared choices table.
TEST(WidgetsPageParams, SixPagesOfFourParameters)
{
    const char* const expected[6][4] = {
        { "decay", "size", "predelay", "mix" },        { "charA", "charB", "hiDamp", "lowDecay" },
        { "lowCut", "highCut", "tilt", "width" },      { "fxType", "fxDepth", "fxRate", "tankMod" },
        { "drive", "compress", "duck", "duckRelease" }, { "tankRate", "echo", "input", "output" },
    };
    for (int page = 0; page < 6; ++page)
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_STREQ(pageParams[page][slot], expected[page][slot]) << page << ", " << slot;
    // One page per name of the shared table.
    EXPECT_EQ(oqui::numPages, choices::pages.size());
}

// Character captions depend on the algorithm. -3 gives algorithm 0's pair and 12 gives algorithm
// 9's, so out-of-range indices clamp to the ends.
TEST_F(WidgetsPageKnobBound, SlotLabels)
{
    // The character captions by algorithm; out-of-range algorithms clamp.
    const struct {
        int algorithm;
        const char* a;
        const char* b;
    } character[] = {
        { 0, "Density", "Bright" },   { 1, "Early", "Diffuse" },    { 2, "Early", "Walls" },
        { 3, "Tension", "Drip" },     { 4, "Bloom", "Diffuse" },    { 5, "Shimmer", "Interval" },
        { 6, "Swell", "Diffuse" },    { 7, "Gate Time", "Threshold" }, { 8, "Wow", "Age" },
        { 9, "Grain", "Density" },    { -3, "Density", "Bright" },  { 12, "Grain", "Density" },
    };
    // Every row is checked for both character slots, so each algorithm's pair is pinned.
    for (const auto& c : character) {
        EXPECT_EQ(slotLabel("charA", c.algorithm, apvts), c.a) << c.algorithm;
        EXPECT_EQ(slotLabel("charB", c.algorithm, apvts), c.b) << c.algorithm;
    }
    // Everything else: the parameter's display name, whatever the algorithm;
    // an id that names no parameter comes back as it is.
    const struct {
        const char* id;
        const char* label;
    } others[] = {
        { "decay", "Decay" },       { "predelay", "Pre-Delay" }, { "hiDamp", "Hi Damp" },
        { "duck", "Ducking" },      { "fxType", "FX Type" },     { "duckRelease", "Duck Release" },
        { "tankRate", "Tank Rate" }, { "output", "Output" },     { "chara", "chara" },
        { "charA ", "charA " },     { "nope", "nope" },          { "", "" },
    };
    // Algorithms 0, 5 and 7 each give the character slots different captions. That shows the other
    // labels ignore the algorithm, and that near-misses such as "chara" or a trailing space are
    // echoed unchanged.
    for (const auto& o : others)
        for (const int algorithm : { 0, 5, 7 })
            EXPECT_EQ(slotLabel(o.id, algorithm, apvts), o.label) << o.id;
}

// The character parameters in the engine's own units where the algorithm
// maps them; halves round to even.
TEST_F(WidgetsPageKnobBound, SlotValues)
{
    // Each case is an algorithm, a parameter id, a value in parameter units and the exact text
    // slotValue must return. For example, threshold 0.25 maps to -48.5 and prints "-48 dB".
    const struct {
        int algorithm;
        const char* id;
        float v;
        const char* text;
    } cases[] = {
        // Halo's interval: k = v * 4.999 truncated.
        { 5, "charB", 0.0f, "-1 oct" },
        { 5, "charB", 0.2f, "-1 oct" },
        { 5, "charB", 0.25f, "+5th" },
        { 5, "charB", 0.4f, "+5th" },
        { 5, "charB", 0.5f, "+1 oct" },
        { 5, "charB", 0.6f, "+1 oct" }, // 2.9994
        { 5, "charB", 0.75f, "+1 oct 5th" },
        { 5, "charB", 0.8f, "+1 oct 5th" }, // 3.9992
        { 5, "charB", 1.0f, "+2 oct" },
        // Gate time and threshold.
        { 7, "charA", 0.0f, "40 ms" },
        { 7, "charA", 0.5f, "470 ms" },
        { 7, "charA", 1.0f, "900 ms" },
        { 7, "charB", 0.0f, "-60 dB" },
        { 7, "charB", 0.25f, "-48 dB" }, // -48.5
        { 7, "charB", 0.5f, "-37 dB" },
        { 7, "charB", 0.75f, "-26 dB" }, // -25.5
        { 7, "charB", 1.0f, "-14 dB" },
        // Mirror's reverse time.
        { 6, "charA", 0.0f, "120 ms" },
        { 6, "charA", 0.5f, "1.07 s" },
        { 6, "charA", 1.0f, "2.02 s" },
        // Dust's grain length.
        { 9, "charA", 0.0f, "20 ms" },
        { 9, "charA", 0.25f, "78 ms" }, // 77.5
        { 9, "charA", 0.5f, "135 ms" },
        { 9, "charA", 0.75f, "192 ms" }, // 192.5
        { 9, "charA", 1.0f, "250 ms" },
        // Every other pairing: the percent text; the algorithm is not clamped.
        { 5, "charA", 0.5f, "50%" },
        { 6, "charB", 0.5f, "50%" },
        { 9, "charB", 0.5f, "50%" },
        { 0, "charA", 0.5f, "50%" },
        { 8, "charB", 0.25f, "25%" },
        { 15, "charB", 0.5f, "50%" },
        { -2, "charA", 0.5f, "50%" },
        { 17, "charA", 0.5f, "50%" },
        // Other parameters: their own value texts.
        { 7, "predelay", 20.0f, "20 ms" },
        { 5, "fxType", 2.0f, "Vibrato" },
        { 9, "width", 1.0f, "100%" },
        { 6, "output", -6.0f, "-6.0 dB" },
    };
    // slotValue reads the live parameter, so each case sets its value first. Parameters keep their
    // values from earlier cases, which is why every case sets its own.
    for (const auto& c : cases) {
        set(c.id, c.v);
        EXPECT_EQ(slotValue(c.id, c.algorithm, apvts), c.text) << "algorithm " << c.algorithm << ", " << c.id << " = " << c.v;
    }
    // Unlike slotLabel, an unknown id, or one that differs only in case, yields empty text rather
    // than the id itself.
    EXPECT_EQ(slotValue("nope", 5, apvts), "");
    EXPECT_EQ(slotValue("CharB", 5, apvts), "");
}

// A knob that is never attached has only its slider as a child: a rotary drag slider with no text
// box and a stopping arc. Properties, texts, callback and attachment all stay empty until attach.
TEST(WidgetsPageKnob, ConstructedUnboundRotaryWithoutTextBox)
{
    oqui::PageKnob knob;
    EXPECT_EQ(knob.getNumChildComponents(), 1);
    EXPECT_EQ(knob.getChildComponent(0), &knob.slider);
    EXPECT_TRUE(knob.slider.isVisible());
    EXPECT_EQ(knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.slider.getRotaryParameters();
    EXPECT_FLOAT_EQ(rotary.startAngleRadians, 3.9269907f);
    EXPECT_FLOAT_EQ(rotary.endAngleRadians, 8.6393795f);
    EXPECT_TRUE(rotary.stopAtEnd);
    EXPECT_FALSE(knob.slider.getProperties().contains("steps"));
    EXPECT_FALSE(knob.slider.getProperties().contains("style"));
    EXPECT_FALSE(knob.slider.getProperties().contains("scale"));
    EXPECT_TRUE(knob.label.isEmpty());
    EXPECT_TRUE(knob.valueText.isEmpty());
    EXPECT_FALSE(knob.onChange);
    EXPECT_EQ(knob.attachment, nullptr);
}

TEST(WidgetsPageKnob, SliderSquareAboveTheTexts)
{
    // The text band takes min(h, 40) at the bottom, and the slider is the largest square above it,
    // centred. For 184×161: 121 high, x = (184 − 121) / 2 = 31. For 100×200: 160 left, square 100,
    // y = (160 − 100) / 2 = 30. For 60×41: x = (60 − 1) / 2 = 29.
    const struct {
        int w, h;
        juce::Rectangle<int> slider;
    } cases[] = {
        { 184, 161, { 31, 0, 121, 121 } }, // the editor's knobs
        { 184, 30, { 92, 0, 0, 0 } },
        { 100, 200, { 0, 30, 100, 100 } },
        { 60, 41, { 29, 0, 1, 1 } },
        { 0, 0, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        oqui::PageKnob knob;
        knob.setBounds(0, 0, c.w, c.h);
        EXPECT_EQ(knob.slider.getBounds(), c.slider) << c.w << " x " << c.h;
    }
}

// Caption in upper case, ink 14 bold, in (0, h - 40, w, 20); value text,
// faint 13, centred at the top of (0, h - 20, w, 20); both shortened with
// an ellipsis when too long.
TEST(WidgetsPageKnob, CaptionAndValueText)
{
    // Renders the knob and saves the picture, then draws the expected texts by hand. The text band
    // must match pixel for pixel and hold more than 50 inked pixels, so a blank render cannot
    // pass.
    oqui::LookAndFeel lnf;
    const struct {
        int w, h;
        const char* label;
        const char* value;
    } cases[] = {
        { 184, 161, "Pre-Delay", "20 ms" },
        { 184, 161, "Gate Time", "470 ms" },
        { 60, 161, "Duck Release", "1.55 s and a long tail" },
        { 120, 30, "Decay", "2.45 s" }, // caption (0, 0, w, 20), value (0, 20, w, 10)
    };
    for (const auto& c : cases) {
        oqui::PageKnob knob;
        knob.setLookAndFeel(&lnf);
        knob.setBounds(0, 0, c.w, c.h);
        knob.label = c.label;
        knob.valueText = c.value;
        const juce::Image image = oqtest::render(knob);
        savePngOnPanel(image, "widgets_page_knob_" + juce::String(c.w) + "x" + juce::String(c.h) + "_" + juce::String(c.label).replaceCharacter(' ', '_'));
        knob.setLookAndFeel(nullptr);

        // Both heights clamp to the knob's height. At 184×161 the caption sits at y 121–141 and
        // the value at y 141–161.
        const int textH = juce::jmin(c.h, 40);
        const int lineH = juce::jmin(c.h, 20);
        const juce::Image texts = oqtest::renderWith(c.w, c.h, [&](juce::Graphics& g) {
            g.setColour(oqui::col::ink);
            g.setFont(oqui::FontOptions(14.0f, juce::Font::bold));
            g.drawText(juce::String(c.label).toUpperCase(), juce::Rectangle<int>(0, c.h - textH, c.w, lineH),
                       juce::Justification::centred, true);
            g.setColour(oqui::col::faint);
            g.setFont(oqui::FontOptions(13.0f));
            g.drawText(c.value, juce::Rectangle<int>(0, c.h - textH + lineH, c.w, textH - lineH),
                       juce::Justification::centredTop, true);
        });
        // Only rows inside the text band are compared, so the slider drawn above cannot affect the
        // result.
        int differ = 0;
        int inked = 0;
        for (int y = c.h - textH; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                differ += widgets::raw(image, x, y) != widgets::raw(texts, x, y);
                inked += widgets::raw(texts, x, y) != 0u;
            }
        EXPECT_EQ(differ, 0) << c.label;
        EXPECT_GT(inked, 50) << c.label;
    }
}

// Attaching copies the parameter's step count, its range in real units, its current value and its
// default (as the double-click return value) onto the slider, and repaints. fxType gives 5 steps
// over 0–4.
TEST_F(WidgetsPageKnobBound, AttachBindsStepsDoubleClickAndValue)
{
    oqui::PageKnob knob;
    knob.setBounds(0, 0, 184, 161);
    knob.setVisible(true);
    auto& repaints = oqtest::countRepaints(knob);

    set("fxType", 2.0f);
    knob.attach(apvts, "fxType");
    EXPECT_GE(repaints.count, 1);
    EXPECT_EQ(static_cast<int>(knob.slider.getProperties()["steps"]), 5);
    EXPECT_DOUBLE_EQ(knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(knob.slider.getMaximum(), 4.0);
    EXPECT_DOUBLE_EQ(knob.slider.getValue(), 2.0);
    EXPECT_TRUE(knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(knob.slider.getDoubleClickReturnValue(), 0.0);

    // Re-bound: the old parameter is let go before the new one is taken.
    set("fxDepth", 0.6f);
    knob.attach(apvts, "fxDepth");
    EXPECT_EQ(static_cast<int>(knob.slider.getProperties()["steps"]), 0);
    EXPECT_DOUBLE_EQ(knob.slider.getMaximum(), 1.0);
    EXPECT_NEAR(knob.slider.getValue(), 0.6, 1e-6);
    EXPECT_NEAR(knob.slider.getDoubleClickReturnValue(), 0.3, 1e-6);
    EXPECT_FLOAT_EQ(raw("fxType"), 2.0f) << "binding changed the old parameter";
    // A synchronous notification writes through the attachment at once, so the raw value can be
    // checked on the next line.
    knob.slider.setValue(0.9, juce::sendNotificationSync);
    EXPECT_NEAR(raw("fxDepth"), 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(raw("fxType"), 2.0f);
    set("fxType", 4.0f);
    EXPECT_NEAR(knob.slider.getValue(), 0.9, 1e-6);

    // Defaults in parameter units, skewed ranges and choices included.
    const struct {
        const char* id;
        int steps;
        double defaultValue;
    } defaults[] = {
        { "algorithm", 10, 1.0 }, { "predelay", 0, 20.0 }, { "highCut", 0, 16000.0 },
        { "output", 0, 0.0 },     { "width", 0, 1.0 },     { "mix", 0, 0.35 },
    };
    // All rows re-attach the same knob without rebuilding it. Choices report their count,
    // continuous and skewed ranges report 0 steps, and defaults come back in parameter units, e.g.
    // 16000 for highCut.
    for (const auto& d : defaults) {
        knob.attach(apvts, d.id);
        EXPECT_EQ(static_cast<int>(knob.slider.getProperties()["steps"]), d.steps) << d.id;
        EXPECT_NEAR(knob.slider.getDoubleClickReturnValue(), d.defaultValue, 1e-3) << d.id;
        EXPECT_NEAR(knob.slider.getValue(), raw(d.id), 1e-3) << d.id;
    }

    // An id that names no parameter: steps 0, the slider belongs to nothing
    // and keeps its double-click value.
    knob.attach(apvts, "fxType");
    // Binding to an unknown id after fxType clears the steps and drops the attachment, but leaves
    // fxType's double-click value in place.
    knob.attach(apvts, "nope");
    EXPECT_EQ(static_cast<int>(knob.slider.getProperties()["steps"]), 0);
    EXPECT_NEAR(knob.slider.getDoubleClickReturnValue(), 0.0, 1e-9); // still fxType's
    const auto before = allValues();
    // The new value always differs from the current one, so the slider really moves. The snapshot
    // then proves that no parameter followed it.
    knob.slider.setValue(knob.slider.getValue() == 1.0 ? 3.0 : 1.0, juce::sendNotificationSync);
    EXPECT_EQ(allValues(), before);
    knob.setCachedComponentImage(nullptr);
}

// onChange: once when a drag starts and once per value change while the
// mouse drives the knob; never for changes from elsewhere.
TEST_F(WidgetsPageKnobBound, OnChangeOnlyWhileTheMouseDrivesTheKnob)
{
    // onChange must count only mouse-driven changes; the ValueCounter counts every change for
    // comparison.
    oqui::PageKnob knob;
    knob.setBounds(0, 0, 184, 161);
    knob.attach(apvts, "fxDepth");
    int touches = 0;
    knob.onChange = [&] { ++touches; };
    ValueCounter changes;
    knob.slider.addListener(&changes);

    // Host automation, a program change and re-binding move the knob silently.
    set("fxDepth", 0.1f);
    set("fxDepth", 0.7f);
    processor.setCurrentProgram(7);
    knob.attach(apvts, "decay");
    knob.attach(apvts, "fxDepth");
    // The slider moved more than twice from automation, the program change and re-binding, yet
    // onChange never fired.
    EXPECT_GT(changes.count, 2);
    EXPECT_EQ(touches, 0);

    const float start = raw("fxDepth");
    changes.count = 0;
    {
        // Moves without buttons only hover and the left-button moves drag. (91, 60) lies inside
        // the 121-pixel slider square of a 184×161 knob. Six 8-pixel steps upward raise the value,
        // and the final buttonless move releases the mouse.
        oqtest::OnDesktop window(knob);
        const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
        window.mouse({ 91.0f, 60.0f });
        window.mouse({ 91.0f, 60.0f }, left);
        EXPECT_EQ(touches, 1) << "drag start";
        for (int step = 1; step <= 6; ++step)
            window.mouse({ 91.0f, 60.0f - 8.0f * static_cast<float>(step) }, left);
        window.mouse({ 91.0f, 12.0f });
        EXPECT_GT(changes.count, 2);
        // One touch for the drag start plus one for each value change during the drag.
        EXPECT_EQ(touches, 1 + changes.count);
    }
    EXPECT_GT(raw("fxDepth"), start);

    // Released: changes from elsewhere are silent again.
    const int afterDrag = touches;
    set("fxDepth", 0.2f);
    EXPECT_EQ(touches, afterDrag);
    // changes is destroyed before knob, so it is removed here to keep the slider from holding a
    // dangling listener.
    knob.slider.removeListener(&changes);
}
