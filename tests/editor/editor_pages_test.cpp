// Pages: setPage clamps, binds the knobs, lights one key and ends a knob
// touch; keys, tabs and knob touches reach it.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using A = EditorTestAccess;
using oqui::pageParams;

TEST(EditorPages, SetPageClampsAndBindsTheKnobs)
{
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    // Distinct values, so each knob shows which parameter it is bound to.
    for (int row = 0; row < 6; ++row)
        for (int slot = 0; slot < 4; ++slot)
            processor.apvts.getParameter(pageParams[row][slot])
                ->setValueNotifyingHost(0.1f + 0.03f * (float) (row * 4 + slot));

    const struct {
        int requested, shown;
    } rows[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 },      { 3, 3 },
                 { 4, 4 },  { 5, 5 }, { 9, 5 }, { INT_MIN, 0 }, { INT_MAX, 5 } };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "setPage(" << r.requested << ")");
        A::screen(editor).activeKnob = 2;
        editor.setPage(r.requested);
        EXPECT_EQ(A::page(editor), r.shown);
        EXPECT_EQ(A::screen(editor).page, r.shown);
        EXPECT_EQ(A::screen(editor).activeKnob, -1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(A::pageKeys(editor)[i]->lit, i == r.shown) << "key " << i;
        for (int slot = 0; slot < 4; ++slot) {
            const char* id = pageParams[r.shown][slot];
            auto& slider = A::knobs(editor)[(size_t) slot].slider;
            EXPECT_FLOAT_EQ((float) slider.getValue(), processor.apvts.getRawParameterValue(id)->load()) << id;
            EXPECT_EQ((int) slider.getProperties()["steps"], juce::String(id) == "fxType" ? 5 : 0) << id;
        }
    }
}

TEST(EditorPages, KeysTabsAndKnobTouchesReachThePage)
{
    oqtest::ManualClock clock(5000);
    OrvikProcessor processor;
    OrvikEditor editor(processor);
    auto& screen = A::screen(editor);

    A::pageKeys(editor)[4]->onClick();
    EXPECT_EQ(A::page(editor), 4);
    A::pageKeys(editor)[1]->onClick();
    EXPECT_EQ(A::page(editor), 1);

    // A click on the screen's GLOBAL tab, once the screen has been painted.
    oqtest::render(editor);
    screen.mouseUp(oqtest::mouseAt(screen, 500, 85));
    EXPECT_EQ(A::page(editor), 5);
    EXPECT_EQ(A::pageKeys(editor)[5]->lit, true);

    // A knob touch marks its slot with the time; a page change ends it.
    clock.set(7000);
    A::knobs(editor)[3].onChange();
    EXPECT_EQ(screen.activeKnob, 3);
    EXPECT_EQ(screen.activeKnobTime, 7000u);
    A::knobs(editor)[3].slider.onDragStart();
    EXPECT_EQ(screen.activeKnob, 3);
    editor.setPage(2);
    EXPECT_EQ(screen.activeKnob, -1);

    // Moving a knob's parameter from elsewhere is no touch.
    processor.apvts.getParameter(pageParams[2][1])->setValueNotifyingHost(0.9f);
    EXPECT_EQ(screen.activeKnob, -1);
}

} // namespace
