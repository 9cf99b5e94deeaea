// What a tick repaints: nothing when nothing the editor shows has changed;
// the screen for every kind of change it draws, including the moments a
// blink flips or an overlay times out; the meters when their bars move.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using A = EditorTestAccess;

// Records the areas a component (and, through it, its children) asks to
// have repainted; installed as its cached image, which draws nothing.
struct DirtyAreas : juce::CachedComponentImage {
    juce::Array<juce::Rectangle<int>> areas;

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add({ 0, 0, 1 << 20, 1 << 20 });
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

    int touching(juce::Rectangle<int> r) const
    {
        int n = 0;
        for (const auto& a : areas)
            n += a.intersects(r) ? 1 : 0;
        return n;
    }
};

class EditorRepaintTest : public ::testing::Test {
protected:
    EditorRepaintTest()
    {
        editor.setVisible(true); // a hidden component asks for no repaints
        editorDirt = new DirtyAreas;
        editor.setCachedComponentImage(editorDirt);
        screenRepaints = &oqtest::countRepaints(A::screen(editor));
        tick(); // the first tick draws whatever it finds
        clear();
    }

    void set(const char* id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    void tick() { editor.timerCallback(); }

    void clear()
    {
        screenRepaints->count = 0;
        editorDirt->areas.clear();
    }

    int meterRepaints() { return editorDirt->touching(A::meterArea(editor)); }

    oqtest::ManualClock clock { 1000 };
    OrvikProcessor processor;
    OrvikEditor editor { processor };
    DirtyAreas* editorDirt = nullptr;
    oqtest::RepaintCounter* screenRepaints = nullptr;
};

TEST_F(EditorRepaintTest, AnIdleTickRepaintsNothing)
{
    for (int page = 0; page < oqui::numPages; ++page) {
        editor.setPage(page);
        tick();
        for (int i = 0; i < 40; ++i) {
            clock.advance(33);
            clear();
            tick();
            ASSERT_EQ(screenRepaints->count, 0) << "page " << page << ", tick " << i;
            ASSERT_TRUE(editorDirt->areas.isEmpty()) << "page " << page << ", tick " << i;
        }
    }
}

TEST_F(EditorRepaintTest, EveryKindOfChangeRepaintsTheScreen)
{
    auto& looper = processor.engine.looper;
    struct Row {
        const char* what;
        int page;
        std::function<void()> change;
    };
    const Row rows[] = {
        { "a value on the page", 0, [&] { set("mix", 0.8f); } },
        { "a value only the page graphic draws", 0, [&] { set("echo", 0.5f); } },
        { "the algorithm", 1, [&] { set("algorithm", 7.0f); } },
        { "the program", 0, [&] { processor.setCurrentProgram(12); } },
        { "a pill", 0, [&] { set("bypass", 1.0f); } },
        { "freeze", 0, [&] { set("freeze", 1.0f); } },
        { "the looper's state", 0, [&] { looper.publishedState = oq::stopped; } },
        { "the loop's length", 0, [&] { looper.publishedLength = 48000; } },
        { "the play position", 0, [&] { looper.publishedPosition = 1200; } },
        { "the page", 0, [&] { A::screen(editor).page = 3; } },
        { "the input peak on DYN", 4, [&] { processor.inputPeak = 0.5f; } },
        { "the output peak on GLOBAL", 5, [&] { processor.outputPeak = 0.25f; } },
        { "a knob touch", 2, [&] { A::knobs(editor)[1].onChange(); } },
        { "a message", 0, [&] { A::screen(editor).showMessage("PLAYING"); } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        editor.setPage(r.page);
        tick();
        clear();
        r.change();
        tick();
        EXPECT_GE(screenRepaints->count, 1);
        clear();
        tick();
        EXPECT_EQ(screenRepaints->count, 0) << "the tick after";
    }
}

TEST_F(EditorRepaintTest, PeaksRepaintOnlyThePagesThatDrawThem)
{
    processor.inputPeak = 0.5f;
    processor.outputPeak = 0.5f;
    tick();
    for (int page = 0; page < oqui::numPages; ++page) {
        editor.setPage(page);
        tick();
        clear();
        processor.inputPeak = processor.inputPeak.load() * 0.5f;
        processor.outputPeak = processor.outputPeak.load() * 0.5f;
        tick();
        EXPECT_EQ(screenRepaints->count, page >= 4 ? 1 : 0) << "page " << page;
    }
}

TEST_F(EditorRepaintTest, BlinkAndTimeoutsRepaintWhenTheyFlip)
{
    auto& screen = A::screen(editor);
    const auto repaintsAt = [&](juce::uint32 now) {
        clock.set(now);
        clear();
        tick();
        return screenRepaints->count;
    };

    // The recording indicator dims during odd 300 ms intervals.
    processor.engine.looper.publishedState = oq::recording;
    processor.engine.looper.publishedLength = 4800;
    repaintsAt(3000); // 3000 / 300 = 10: bright
    clear();
    EXPECT_EQ(repaintsAt(3299), 0);
    EXPECT_EQ(repaintsAt(3300), 1); // dims
    EXPECT_EQ(repaintsAt(3333), 0);
    EXPECT_EQ(repaintsAt(3600), 1); // bright again
    processor.engine.looper.publishedState = oq::playing;
    repaintsAt(3633);

    // A message shows for 1600 ms, a knob readout for 1400 ms.
    clock.set(10000);
    screen.showMessage("LOOP CLEARED");
    EXPECT_EQ(repaintsAt(10000), 1);
    EXPECT_EQ(repaintsAt(10033), 0);
    EXPECT_EQ(repaintsAt(11599), 0);
    EXPECT_EQ(repaintsAt(11600), 1); // gone
    EXPECT_EQ(repaintsAt(11633), 0);

    clock.set(20000);
    A::knobs(editor)[2].onChange();
    EXPECT_EQ(repaintsAt(20000), 1);
    EXPECT_EQ(repaintsAt(21399), 0);
    EXPECT_EQ(repaintsAt(21400), 1); // gone
    EXPECT_EQ(repaintsAt(21433), 0);

    // Across the counter's wrap.
    clock.set(0xffffff00u);
    screen.showMessage("STOPPED");
    EXPECT_EQ(repaintsAt(0xffffff00u), 1);
    EXPECT_EQ(repaintsAt(0x00000100u), 0); // 512 ms in
    EXPECT_EQ(repaintsAt(0x00000540u), 1); // 1600 ms in: gone
}

TEST_F(EditorRepaintTest, EraseFlashRepaintsItsFootswitchAtEachFlip)
{
    auto& erase = A::loopSwitches(editor)[2];
    auto& repaints = oqtest::countRepaints(erase);
    clock.set(8000); // 8000 / 80 = 100: lit
    erase.onPress();
    const struct {
        juce::uint32 now;
        int repaints;
    } rows[] = { { 8000, 1 }, { 8033, 0 }, { 8079, 0 }, { 8080, 1 }, { 8159, 0 }, { 8160, 1 },
                 { 8400, 1 }, { 8480, 1 }, { 8499, 0 }, { 8500, 1 }, { 8560, 0 } };
    // Lit in even 80 ms intervals (8400 / 80 = 105 is dark), and dark from
    // 500 ms after the press on.
    for (const auto& r : rows) {
        clock.set(r.now);
        repaints.count = 0;
        tick();
        EXPECT_EQ(repaints.count, r.repaints) << r.now;
    }
    EXPECT_FALSE(erase.ledOn);
}

TEST_F(EditorRepaintTest, MetersRepaintWhileTheirBarsMove)
{
    editor.setPage(0);
    tick();
    clear();
    processor.inputPeak = 1.0f;
    tick();
    EXPECT_EQ(meterRepaints(), 1);
    processor.inputPeak = 0.0f;
    // Falling by 0.85 a tick, the bar empties below -60 dB (43 ticks from
    // full scale) and then stays still.
    int moving = 0;
    for (int i = 0; i < 100; ++i) {
        clear();
        tick();
        moving += meterRepaints();
        if (i >= 43) {
            ASSERT_EQ(meterRepaints(), 0) << i;
        }
    }
    EXPECT_EQ(moving, 43);
    EXPECT_EQ(screenRepaints->count, 0);

    // Each bar on its own.
    clear();
    processor.outputPeak = 0.5f;
    tick();
    EXPECT_EQ(meterRepaints(), 1);
}

TEST_F(EditorRepaintTest, APaintOfAnotherStateIsDrawnAgain)
{
    auto& screen = A::screen(editor);
    // A paint (for any cause) that finds a value moved since the tick, which
    // then moves back before the next tick: what that paint drew is gone
    // from the values, so the next tick draws again.
    set("mix", 0.2f);
    tick();
    set("mix", 0.9f);
    oqtest::renderWith(screen.getWidth(), screen.getHeight(), [&](juce::Graphics& g) { screen.paint(g); });
    set("mix", 0.2f);
    clear();
    tick();
    EXPECT_EQ(screenRepaints->count, 1);
    clear();
    tick();
    EXPECT_EQ(screenRepaints->count, 0);

    // A paint of the state the tick asked for changes nothing.
    oqtest::renderWith(screen.getWidth(), screen.getHeight(), [&](juce::Graphics& g) { screen.paint(g); });
    clear();
    tick();
    EXPECT_EQ(screenRepaints->count, 0);
}

} // namespace
