// The 33 ms tick driven by hand: knob texts, the preset knob, the LEDs, the
// erase flash across the counter's wrap, the meters, and what an idle tick
// costs.
#include "editor/plugin_editor.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Counts the allocations made on one thread while it asks for it.
namespace {
// Thread-local so that only the test thread counts, and only while it has switched the flag on.
// The counter is atomic so that reading it is well defined.
thread_local bool countingAllocations = false;
std::atomic<int> allocations { 0 };

// malloc(0) may return null, so a zero-size request asks for one byte, keeping each new's result a
// distinct pointer. A real failure turns into bad_alloc, as a throwing new must.
void* allocate(std::size_t n)
{
    if (countingAllocations)
        ++allocations;
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The whole family, so every pair matches (sanitizers check that it does).
void* operator new(std::size_t n) { return allocate(n); }
// Array news go through the same counter.
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow forms are not counted, and they return null on failure instead of throwing.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
// Every new above takes its memory from malloc, so each delete form hands it to free. The sized
// forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using A = EditorTestAccess;
using oqui::pageParams;
using oqui::slotValue;
namespace col = oqui::col;

// The clock is declared first, so it exists before the processor and editor and outlives both; the
// tests set the time the editor sees through it.
class EditorTimerTest : public ::testing::Test {
protected:
    // ASSERT_NE inside a void helper returns only from the helper, so an unknown id skips the set
    // and the test reports the failure. The value is plain, for example algorithm 7.
    void set(const char* id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // The tick is called directly; no real timer runs, so each test decides exactly when ticks
    // happen.
    void tick() { editor.timerCallback(); }

    oqtest::ManualClock clock { 1000 };
    OrvikProcessor processor;
    OrvikEditor editor { processor };
};

TEST_F(EditorTimerTest, KnobCaptionsAndTextsPerPageAndAlgorithm)
{
    struct Row {
        int page;
        float algorithm;
        const char* captions[4];
    };
    // Only page 1's first two captions change with the algorithm (7, 5 and 0 give three different
    // pairs); the other captions are fixed per page.
    const Row rows[] = {
        { 0, 0, { "Decay", "Size", "Pre-Delay", "Mix" } },
        { 1, 7, { "Gate Time", "Threshold", "Hi Damp", "Low Decay" } },
        { 1, 5, { "Shimmer", "Interval", "Hi Damp", "Low Decay" } },
        { 1, 0, { "Density", "Bright", "Hi Damp", "Low Decay" } },
        { 2, 3, { "Low Cut", "High Cut", "Tilt", "Width" } },
        { 3, 1, { "FX Type", "FX Depth", "FX Rate", "Tank Mod" } },
        { 4, 2, { "Drive", "Compress", "Ducking", "Duck Release" } },
        { 5, 9, { "Tank Rate", "Echo", "Input", "Output" } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "page " << r.page << ", algorithm " << r.algorithm);
        editor.setPage(r.page);
        set("algorithm", r.algorithm);
        tick();
        for (int slot = 0; slot < 4; ++slot) {
            const auto& knob = A::knobs(editor)[(size_t) slot];
            EXPECT_EQ(knob.label, r.captions[slot]);
            // The expected text comes from slotValue with the same id, algorithm and state, so the
            // row checks that the knob shows exactly that result.
            EXPECT_EQ(knob.valueText, slotValue(pageParams[r.page][slot], (int) r.algorithm, processor.apvts));
        }
    }

    // The Gate's own units on its character knobs.
    editor.setPage(1);
    set("algorithm", 7);
    set("charA", 0.5f);
    set("charB", 0.5f);
    tick();
    // The same plain 0.5 on both character knobs is read in the Gate's units, as time and as
    // level.
    EXPECT_EQ(A::knobs(editor)[0].valueText, "470 ms");
    EXPECT_EQ(A::knobs(editor)[1].valueText, "-37 dB");
}

TEST_F(EditorTimerTest, KnobTextsFollowEveryChange)
{
    tick();
    EXPECT_EQ(A::knobs(editor)[0].label, "Decay");
    const juce::String decayText = A::knobs(editor)[0].valueText;
    set("mix", 0.8f);
    tick();
    EXPECT_EQ(A::knobs(editor)[3].valueText, "80%");
    // Only the changed slot's text moves; the decay text is unchanged.
    EXPECT_EQ(A::knobs(editor)[0].valueText, decayText);

    editor.setPage(1);
    set("algorithm", 9);
    set("charA", 0.5f);
    tick();
    // The same charA value gives different captions and units under algorithms 9 and 6.
    EXPECT_EQ(A::knobs(editor)[0].label, "Grain");
    EXPECT_EQ(A::knobs(editor)[0].valueText, "135 ms");
    set("algorithm", 6);
    tick();
    EXPECT_EQ(A::knobs(editor)[0].label, "Swell");
    EXPECT_EQ(A::knobs(editor)[0].valueText, "1.07 s");

    // Back to a page whose values did not move: its texts again.
    editor.setPage(0);
    tick();
    EXPECT_EQ(A::knobs(editor)[0].label, "Decay");
    EXPECT_EQ(A::knobs(editor)[0].valueText, decayText);
}

TEST_F(EditorTimerTest, PresetKnobFollowsTheHostExceptWhileHeld)
{
    auto& knob = A::presetKnob(editor);
    processor.setCurrentProgram(30);
    tick();
    EXPECT_EQ(knob.getValue(), 30.0);

    // Hold the knob with the mouse, through the window as a user would.
    oqtest::tolerateXErrors();
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto centre = knob.getBounds().getCentre().toFloat();
    // Sends one event at the knob's centre: left-button modifiers press, empty modifiers release.
    const auto mouse = [&](juce::ModifierKeys mods) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    mouse(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE(knob.isMouseButtonDown());

    // A host change while the knob is held must not move it.
    processor.setCurrentProgram(70);
    tick();
    EXPECT_EQ(knob.getValue(), 30.0);
    mouse(juce::ModifierKeys());
    ASSERT_FALSE(knob.isMouseButtonDown());
    // After the release, the next tick catches up to 70. Releasing did not send the held value 30
    // back as a program.
    tick();
    EXPECT_EQ(knob.getValue(), 70.0);
    EXPECT_EQ(processor.getCurrentProgram(), 70);
}

TEST_F(EditorTimerTest, FootswitchLedsByLooperState)
{
    struct Row {
        int state;
        juce::uint32 now;
        bool recOn;
        juce::Colour recColour;
        bool stopOn;
    };
    // The blink phase is now / 250, and odd phases are dark: 1000 → 4 (lit), 1250 → 5 (dark), 1500
    // → 6 (lit). Only state 1 blinks: state 0 is dark green, 2 steady green, 3 steady amber, and 4
    // lights only the stop LED.
    const Row rows[] = {
        { 0, 1000, false, col::green, false },   { 1, 1000, true, col::coral, false }, // 1000 / 250 = 4
        { 1, 1249, true, col::coral, false },    { 1, 1250, false, col::coral, false }, // 5: the off phase
        { 1, 1500, true, col::coral, false },    { 2, 1250, true, col::green, false },
        { 3, 1250, true, col::amber, false },    { 3, 1000, true, col::amber, false },
        { 4, 1000, false, col::green, true },    { 4, 1250, false, col::green, true },
        { 1, 0xffffffffu, false, col::coral, false }, // 17179869 is odd
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " at " << r.now);
        // The state is written as if the audio thread had published it.
        processor.engine.looper.publishedState = r.state;
        clock.set(r.now);
        tick();
        const auto& switches = A::loopSwitches(editor);
        EXPECT_EQ(switches[0].ledOn, r.recOn);
        EXPECT_EQ(switches[0].ledColour, r.recColour);
        EXPECT_EQ(switches[1].ledOn, r.stopOn);
        EXPECT_EQ(switches[1].ledColour, col::teal);
        // The erase LED stays dark in every state here, because no erase was pressed.
        EXPECT_FALSE(switches[2].ledOn);
        EXPECT_EQ(switches[2].ledColour, col::coral);
    }
}

TEST_F(EditorTimerTest, KeyLedsFollowFreezeAndKillDry)
{
    tick();
    EXPECT_FALSE(A::freezeKey(editor).lit);
    EXPECT_FALSE(A::killDryKey(editor).lit);
    set("freeze", 1.0f);
    tick();
    EXPECT_TRUE(A::freezeKey(editor).lit);
    EXPECT_FALSE(A::killDryKey(editor).lit);
    set("killDry", 1.0f);
    set("freeze", 0.0f);
    tick();
    EXPECT_FALSE(A::freezeKey(editor).lit);
    EXPECT_TRUE(A::killDryKey(editor).lit);
}

TEST_F(EditorTimerTest, EraseFlashSurvivesTheCounterWrap)
{
    // Close to the wrap with no erase pressed yet, the flash stays dark.
    clock.set(0xffffff00u);
    tick();
    EXPECT_FALSE(A::loopSwitches(editor)[2].ledOn);

    // Pressed 256 ms before the wrap: the flash ends 244 ms after it.
    A::loopSwitches(editor)[2].onPress();
    // 0xffffff00 + 500 wraps to 2^32 − 256 + 500 = 244.
    EXPECT_EQ(A::clearFlashUntil(editor), 244u);
    const struct {
        juce::uint32 now;
        bool lit;
    } rows[] = {
        { 0xffffff00u, true },  // 53687088: even
        { 0xffffff50u, false }, // 53687089
        { 0xffffffa0u, true },  // 160 ms after the press, before the wrap
        { 0xffffffefu, true },
        { 0x00000000u, true },  // 0 / 80 = 0, 256 ms in
        { 0x00000050u, false },
        { 0x000000a0u, true },
        { 0x000000efu, true },  // 495 ms in
        { 0x000000f4u, false }, // 500 ms: over
        { 0x00000140u, false }, // an even phase, 576 ms in
        { 0xffffffa0u, false }, // a wrapped-around look back stays over
    };
    for (const auto& r : rows) {
        clock.set(r.now);
        tick();
        EXPECT_EQ(A::loopSwitches(editor)[2].ledOn, r.lit) << std::hex << r.now;
    }

    // A later press flashes again.
    clock.set(8000);
    A::loopSwitches(editor)[2].onPress();
    tick();
    EXPECT_TRUE(A::loopSwitches(editor)[2].ledOn);
    clock.set(8500);
    tick();
    EXPECT_FALSE(A::loopSwitches(editor)[2].ledOn);
}

TEST_F(EditorTimerTest, MetersJumpUpFallAndTreatNonFinitePeaksAsSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each tick, level = max(peak, previous × 0.85), and a non-finite peak counts as 0. For
    // example 0.7225 × 0.85 = 0.614 < 0.9, so it jumps to 0.9. Then 0.9 × 0.85 = 0.765 > 0.5, so
    // it falls to 0.765.
    const struct {
        float peak, level;
    } rows[] = {
        { 1.0f, 1.0f },       { 0.0f, 0.85f },         { 0.0f, 0.7225f },     { 0.9f, 0.9f },
        { 0.5f, 0.765f },     { nan, 0.65025f },       { inf, 0.5527125f },   { -inf, 0.46980563f },
        { 0.47f, 0.47f },     { nan, 0.3995f },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "peak " << r.peak);
        processor.inputPeak = r.peak;
        // Halving a NaN or an infinity keeps it non-finite, so the output meter sees the same bad
        // inputs.
        processor.outputPeak = r.peak * 0.5f;
        tick();
        EXPECT_FLOAT_EQ(A::inLevel(editor), r.level);
        EXPECT_TRUE(std::isfinite(A::outLevel(editor)));
    }
    // Silence takes a meter down from full scale below -60 dB within 85 ticks.
    processor.inputPeak = inf;
    // An infinite peak counts as silence, so the level only decays: 0.3995 × 0.85^85 is far below
    // 0.001.
    for (int i = 0; i < 85; ++i)
        tick();
    EXPECT_LT(A::inLevel(editor), 0.001f);
}

TEST_F(EditorTimerTest, AnIdleTickAllocatesNothing)
{
    processor.engine.looper.publishedState = oq::playing;
    processor.inputPeak = 0.3f;
    // The peak stays at 0.3, so the meter level settles and later ticks have nothing new to draw.
    tick(); // the first tick writes the knob texts
    allocations = 0;
    // Counting covers only the ticks, not gtest's own work around them.
    countingAllocations = true;
    for (int i = 0; i < 100; ++i) {
        clock.advance(33);
        tick();
    }
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0);

    // A change is still picked up, and its new texts are counted.
    set("decay", 0.0f);
    countingAllocations = true;
    tick();
    countingAllocations = false;
    EXPECT_GT(allocations.load(), 0);
    // Decay at plain 0 reads 200 ms.
    EXPECT_EQ(A::knobs(editor)[0].valueText, "200 ms");
}

} // namespace
