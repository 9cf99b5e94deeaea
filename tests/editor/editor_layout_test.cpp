// The editor as built: children, their bounds and stacking, the look and
// feel, the preset knob's settings and what opening the editor leaves alone.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using A = EditorTestAccess;
using R = juce::Rectangle<int>;

// The list's order is the editor's child order, bottom to top, so reordering, adding or removing a
// child fails this test just as a moved bound does.
TEST(EditorLayout, ChildrenBoundsAndStackingOrder)
{
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    auto& knobs = A::knobs(editor);
    auto& keys = A::pageKeys(editor);
    auto& switches = A::loopSwitches(editor);

    // Bottom to top.
    const std::vector<std::pair<juce::Component*, R>> rows = {
        { &A::screen(editor), { 266, 100, 568, 322 } },
        { &knobs[0], { 58, 98, 184, 161 } },
        { &knobs[1], { 58, 263, 184, 161 } },
        { &knobs[2], { 858, 98, 184, 161 } },
        { &knobs[3], { 858, 263, 184, 161 } },
        { &A::presetKnob(editor), { 486, 427, 128, 128 } },
        { keys[0], { 93, 479, 115, 42 } },
        { keys[1], { 214, 479, 115, 42 } },
        { keys[2], { 335, 479, 115, 42 } },
        { keys[3], { 648, 479, 115, 42 } },
        { keys[4], { 769, 479, 115, 42 } },
        { keys[5], { 890, 479, 115, 42 } },
        { &A::algorithmKey(editor), { 532, 45, 120, 38 } },
        { &A::killDryKey(editor), { 772, 45, 104, 38 } },
        { &A::freezeKey(editor), { 660, 45, 104, 38 } },
        { &switches[0], { 211, 588, 170, 146 } },
        { &switches[1], { 464, 588, 170, 146 } },
        { &switches[2], { 717, 588, 170, 146 } },
    };
    // Stops here when the child count differs, so the loop below never indexes past the list.
    ASSERT_EQ(editor.getNumChildComponents(), (int) rows.size());
    for (int i = 0; i < (int) rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i);
        // Compares pointers: the child at index i must be this exact component, not just one with
        // the same bounds.
        EXPECT_EQ(editor.getChildComponent(i), rows[(size_t) i].first);
        EXPECT_EQ(rows[(size_t) i].first->getBounds(), rows[(size_t) i].second);
        EXPECT_TRUE(rows[(size_t) i].first->isVisible());
        // No child has a look and feel of its own: all draw through the editor's.
        EXPECT_EQ(&rows[(size_t) i].first->getLookAndFeel(), &A::lnf(editor));
    }
    // The editor itself uses the same look-and-feel object its children were checked against.
    EXPECT_EQ(&editor.getLookAndFeel(), &A::lnf(editor));

    // Fixed rectangles kept besides the children; the looper area (50, 588, 1000, 146) spans the
    // three switches at x 211, 464 and 717, each 170 wide, on the same 146-pixel band.
    EXPECT_EQ(A::logoArea(editor), R(50, 38, 430, 52));
    EXPECT_EQ(A::meterArea(editor), R(890, 50, 160, 28));
    EXPECT_EQ(A::presetLabelArea(editor), R(475, 556, 150, 18));
    EXPECT_EQ(A::looperArea(editor), R(50, 588, 1000, 146));

    // A fixed 1100 by 790 editor, the size the host test also expects and grabs.
    EXPECT_EQ(editor.getBounds(), R(0, 0, 1100, 790));
    EXPECT_FALSE(editor.isResizable());

    const juce::StringArray keyTexts { "REVERB", "CHAR", "TONE", "MOD", "DYN", "GLOBAL" };
    // Six key texts for the six page keys placed above, left to right.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i]->getButtonText(), keyTexts[i]);
    EXPECT_EQ(A::algorithmKey(editor).getButtonText(), "ALGORITHM");
    EXPECT_EQ(A::freezeKey(editor).getButtonText(), "FREEZE");
    EXPECT_EQ(A::killDryKey(editor).getButtonText(), "KILL DRY");
    const char* labels[] = { "START", "STOP", "CLEAR" };
    const char* captions[] = { "REC / PLAY / DUB", "STOP LOOP", "ERASE LOOP" };
    // Each footswitch reacts on press only; onRelease and onPopup stay empty.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(switches[i].label, labels[i]);
        EXPECT_EQ(switches[i].caption, captions[i]);
        EXPECT_TRUE(switches[i].onPress != nullptr);
        EXPECT_FALSE(switches[i].onRelease != nullptr);
        EXPECT_FALSE(switches[i].onPopup != nullptr);
    }
}

TEST(EditorLayout, PresetKnobSettings)
{
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    auto& knob = A::presetKnob(editor);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The sweep is 8.813912 − 3.7524579 ≈ 5.0615 radians, about 290 degrees, and stopAtEnd keeps
    // the knob from wrapping past either end.
    const auto rotary = knob.getRotaryParameters();
    EXPECT_FLOAT_EQ(rotary.startAngleRadians, 3.7524579f);
    EXPECT_FLOAT_EQ(rotary.endAngleRadians, 8.813912f);
    EXPECT_TRUE(rotary.stopAtEnd);
    EXPECT_EQ(knob.getMinimum(), 0.0);
    // 0 to 109 in steps of 1 gives 110 whole positions.
    EXPECT_EQ(knob.getMaximum(), 109.0);
    EXPECT_EQ(knob.getInterval(), 1.0);
    EXPECT_EQ(knob.getMouseDragSensitivity(), 900);
    EXPECT_EQ(knob.getProperties()["style"].toString(), "preset");
    EXPECT_EQ(knob.getProperties()["scale"].toString(), "dots");

    // It stops at both ends instead of wrapping, in whole programs.
    knob.setValue(140.0, juce::dontSendNotification);
    EXPECT_EQ(knob.getValue(), 109.0);
    knob.setValue(-3.0, juce::dontSendNotification);
    EXPECT_EQ(knob.getValue(), 0.0);
    knob.setValue(41.4, juce::dontSendNotification);
    EXPECT_EQ(knob.getValue(), 41.0);
}

// Each editor renders its panel images once, the grain for the size it has
// just taken, and paint only draws them.
TEST(EditorLayout, PanelImagesRenderedAtConstruction)
{
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    const juce::Image& planet = A::planetImage(editor);
    const juce::Image& grain = A::grainImage(editor);
    ASSERT_TRUE(planet.isValid());
    ASSERT_TRUE(grain.isValid());
    // The grain is as large as the editor's bounds, 1100 by 790.
    EXPECT_EQ(planet.getBounds(), R(0, 0, 120, 120));
    EXPECT_EQ(grain.getBounds(), R(0, 0, 1100, 790));
    EXPECT_EQ(planet.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(grain.getFormat(), juce::Image::ARGB);

    // Copying a JUCE Image shares its pixel data and == compares that shared data, so this holds
    // only when painting keeps the same grain image instead of rendering a new one.
    const juce::Image before = grain;
    oqtest::render(editor);
    EXPECT_TRUE(A::grainImage(editor) == before);
}

TEST(EditorLayout, OpeningChangesNoProgramAndNoParameter)
{
    OrvikProcessor processor;
    // Program and width are changed before the listener is added, so these changes are not
    // counted.
    processor.setCurrentProgram(57);
    processor.apvts.getParameter("width")->setValueNotifyingHost(0.85f);
    std::vector<float> before;
    for (auto* p : processor.getParameters())
        before.push_back(p->getValue());

    // Counts every parameter or processor change reported while the editor is built, ticked once
    // and destroyed; any count above zero means opening the editor told the host something
    // changed.
    struct Counter : juce::AudioProcessorListener {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
        int count = 0;
    } host;
    processor.addListener(&host);
    {
        OrvikEditor editor(processor);
        EXPECT_EQ(A::presetKnob(editor).getValue(), 57.0);
        EXPECT_EQ(A::page(editor), 0);
        EXPECT_EQ(A::screen(editor).page, 0);
        // Called directly so one timer tick runs without waiting on the message loop.
        editor.timerCallback();
    }
    processor.removeListener(&host);
    EXPECT_EQ(host.count, 0);
    EXPECT_EQ(processor.getCurrentProgram(), 57);
    // Every parameter's normalised value must be exactly as before, the width of 0.85 included.
    for (int i = 0; i < (int) before.size(); ++i)
        EXPECT_EQ(processor.getParameters()[i]->getValue(), before[(size_t) i]) << i;
}

TEST(EditorLayout, FreezeAndKillDryKeysToggleTheirParameters)
{
    OrvikProcessor processor;
    auto* freeze = processor.apvts.getParameter("freeze");
    auto* killDry = processor.apvts.getParameter("killDry");
    // Set before the editor exists, so the key's on state at construction can only come from the
    // parameter.
    killDry->setValueNotifyingHost(1.0f);
    OrvikEditor editor(processor);
    auto& freezeKey = A::freezeKey(editor);
    auto& killDryKey = A::killDryKey(editor);

    // The keys follow their parameters from the start.
    EXPECT_FALSE(freezeKey.getToggleState());
    EXPECT_TRUE(killDryKey.getToggleState());
    // Read right after the change, with no message pumping, so the key has to follow its parameter
    // at once.
    freeze->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(freezeKey.getToggleState());

    // A click toggles the parameter.
    freezeKey.triggerClick();
    killDryKey.triggerClick();
    // Gives any queued message time to be delivered before the parameter values are read.
    oqtest::pumpMessages(50);
    EXPECT_EQ(freeze->getValue(), 0.0f);
    EXPECT_EQ(killDry->getValue(), 0.0f);
    // Both keys toggle their own state on click, unlike the algorithm key and the page keys below.
    EXPECT_TRUE(freezeKey.getClickingTogglesState());
    EXPECT_TRUE(killDryKey.getClickingTogglesState());

    // The other keys do not toggle.
    auto& algorithmKey = A::algorithmKey(editor);
    EXPECT_FALSE(algorithmKey.getClickingTogglesState());
    for (auto* key : A::pageKeys(editor))
        EXPECT_FALSE(key->getClickingTogglesState());
}

} // namespace
