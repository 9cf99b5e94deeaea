// The screen: hit areas and clicks, pills and tabs, the looper strip, the
// timed overlays and the slot bars, read back from painted images.
#include "editor/palette.h"
#include "editor/screen.h"
#include "editor_helpers.h"
#include "gui_fixture.h"
#include "plugin/plugin_processor.h"
#include "test_access.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

namespace col = oqui::col;

// Premultiplied bytes of the given colours blended in order over a
// transparent pixel, as the renderer composes full-coverage fills.
juce::uint32 composite(std::initializer_list<juce::Colour> layers)
{
    // Starts from fully transparent and blends each layer source-over in order; e.g. { trough,
    // colour } is the colour drawn over the dimmed trough.
    juce::PixelARGB p(0, 0, 0, 0);
    for (const auto& c : layers)
        p.blend(c.getPixelARGB());
    return p.getNativeARGB();
}

// Compares the exact stored premultiplied bytes, so any difference at all between images is
// caught.
juce::uint32 raw(const juce::Image& image, int x, int y) { return oqtest::rawPixel(image, x, y).getNativeARGB(); }

// Whether two images differ anywhere inside area.
bool differIn(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Scans area row by row, with its right and bottom edges excluded, and stops at the first
    // differing pixel; area must lie inside both images.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (raw(a, x, y) != raw(b, x, y))
                return true;
    return false;
}

bool differAnywhere(const juce::Image& a, const juce::Image& b)
{
    // b must be at least as large as a, because only a's bounds are scanned.
    return differIn(a, b, a.getBounds());
}

class ScreenTest : public ::testing::Test {
protected:
    // Every hit area and pixel position in these tests assumes this 568 by 322 screen.
    ScreenTest() { screen.setBounds(0, 0, 568, 322); }

    void setParameter(const char* id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        // ASSERT in a helper returns only from the helper, so a wrong id fails the test but does
        // not stop it.
        ASSERT_NE(p, nullptr) << id;
        // The plain value is converted to the parameter's normalised range first; e.g. 1.0 for a
        // switch parameter sets it on.
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    juce::Image paint() { return oqtest::render(screen); }

    // The looper strip alone, drawn into the area it gets with no pills.
    juce::Image paintLoop()
    {
        return oqtest::renderWith(568, 322, [this](juce::Graphics& g) {
            // The area is where the screen puts the looper strip when no pills take space, so
            // pixel positions match a full paint with all pills off.
            oqui::ScreenTestAccess::drawLoop(screen, g, { 25.0f, 279.0f, 510.0f, 22.0f });
        });
    }

    void publish(int state, int length, int position)
    {
        // Writing the published fields directly lets the screen read looper state without any
        // audio running.
        auto& looper = processor.engine.looper;
        looper.publishedState = state;
        looper.publishedLength = length;
        looper.publishedPosition = position;
    }

    // The members are built in declaration order: the clock first, then the processor, then the
    // screen, which takes the processor by reference.
    oqtest::ManualClock clock { 100000 };
    OrvikProcessor processor;
    oqui::Screen screen { processor };
};

TEST_F(ScreenTest, PaintSetsTheHitAreas)
{
    EXPECT_TRUE(screen.presetArea.isEmpty());
    EXPECT_TRUE(screen.algorithmArea.isEmpty());
    EXPECT_TRUE(screen.pagesArea.isEmpty());
    paint();
    // The preset and algorithm blocks share the edge x 363: the preset block covers 93 to 362, the
    // algorithm block starts at 363.
    EXPECT_EQ(screen.presetArea, juce::Rectangle<int>(93, 21, 270, 48));
    EXPECT_EQ(screen.algorithmArea, juce::Rectangle<int>(363, 21, 180, 48));
    EXPECT_EQ(screen.pagesArea, juce::Rectangle<int>(25, 75, 518, 22));
}

TEST_F(ScreenTest, ClicksReachTheirCallbacks)
{
    int presets = 0, algorithms = 0;
    std::vector<int> pages;
    screen.onPresetClick = [&] { ++presets; };
    screen.onAlgorithmClick = [&] { ++algorithms; };
    screen.onPageClick = [&](int p) { pages.push_back(p); };

    // Before the first paint nothing is a target.
    screen.mouseUp(oqtest::mouseAt(screen, 150, 40));
    screen.mouseUp(oqtest::mouseAt(screen, 200, 80));
    EXPECT_EQ(presets + algorithms + (int) pages.size(), 0);
    paint();

    // Expected counts for one click at x, y.
    struct Row {
        int x, y;
        int preset, algorithm, page; // page -1: no page click
    };
    // The page row covers y 75 to 96, so y 97 misses it; x 111 and 112 lie 86 and 87 pixels right
    // of its left edge at 25, so a boundary between page 0 and page 1 falls between them.
    const Row rows[] = {
        { 93, 21, 1, 0, -1 },  { 362, 68, 1, 0, -1 }, // preset name block, arrow included
        { 363, 21, 0, 1, -1 }, { 542, 68, 0, 1, -1 }, // algorithm block
        { 543, 40, 0, 0, -1 }, { 92, 40, 0, 0, -1 },  { 150, 69, 0, 0, -1 },
        { 25, 75, 0, 0, 0 },   { 111, 80, 0, 0, 0 },  { 112, 80, 0, 0, 1 }, // 86 and 87 right of the edge
        { 300, 96, 0, 0, 3 },  { 542, 90, 0, 0, 5 },  { 542, 97, 0, 0, -1 }, { 24, 80, 0, 0, -1 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "click at " << r.x << ", " << r.y);
        // Counters are reset for each row, so each expectation sees only the one click.
        presets = algorithms = 0;
        pages.clear();
        screen.mouseUp(oqtest::mouseAt(screen, r.x, r.y));
        EXPECT_EQ(presets, r.preset);
        EXPECT_EQ(algorithms, r.algorithm);
        if (r.page < 0)
            EXPECT_TRUE(pages.empty());
        else
            EXPECT_EQ(pages, std::vector<int>({ r.page }));
    }

    // A target without a callback swallows nothing else.
    screen.onPresetClick = nullptr;
    presets = algorithms = 0;
    pages.clear();
    // The preset block is clicked while its callback is null: neither the algorithm callback nor
    // the page callback may fire.
    screen.mouseUp(oqtest::mouseAt(screen, 150, 40));
    EXPECT_EQ(algorithms + (int) pages.size(), 0);
}

TEST_F(ScreenTest, PillsAndTheLoopWidth)
{
    // A loop played to its end puts the playhead dot on the bar's right
    // end, 64 units before the looper area's: that shows the area's width.
    publish(oq::playing, 48000, 48000);
    struct Row {
        bool bypass, freeze, killDry;
        juce::Colour at474, at402, at330; // pill colours, rightmost first; transparent: no pill
        int playheadX;
    };
    // A default Colour is transparent black, so it marks a place where no pill is expected.
    const juce::Colour none;
    const Row rows[] = {
        { false, false, false, none, none, none, 471 },
        { true, true, true, col::screenDim, col::amber, col::coral, 255 },
        { false, false, true, col::coral, none, none, 399 },
        { false, true, false, col::amber, none, none, 399 },
        { true, false, true, col::screenDim, col::coral, none, 327 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bypass << r.freeze << r.killDry);
        setParameter("bypass", r.bypass ? 1.0f : 0.0f);
        setParameter("freeze", r.freeze ? 1.0f : 0.0f);
        setParameter("killDry", r.killDry ? 1.0f : 0.0f);
        const auto image = paint();
        oqtest::savePng(image, juce::String("screen_pills_") + (r.bypass ? "b" : "") + (r.freeze ? "f" : "")
                                   + (r.killDry ? "k" : ""));
        // Pills are sampled 2 pixels right of the x positions the row fields are named after, at y
        // 290 inside the strip.
        const std::pair<int, juce::Colour> pills[] = { { 476, r.at474 }, { 404, r.at402 }, { 332, r.at330 } };
        for (const auto& [x, colour] : pills) {
            // For a transparent entry the check asks only that the pixel is not fully transparent.
            if (colour.isTransparent())
                EXPECT_NE(raw(image, x, 290), colour.getPixelARGB().getNativeARGB()) << x;
            else
                EXPECT_EQ(raw(image, x, 290), colour.getPixelARGB().getNativeARGB()) << x;
        }
        // Each pill shortens the loop bar by 72 pixels: with none the playhead ends at 471, with
        // one at 399, with two at 327, with three at 255.
        EXPECT_EQ(raw(image, r.playheadX - 1, 289), col::green.getPixelARGB().getNativeARGB());
    }
}

TEST_F(ScreenTest, TabOfThePageIsLitAndStrayPagesAreClamped)
{
    const juce::uint32 amber = col::amber.getPixelARGB().getNativeARGB();
    // page is set directly, without any click, and is read at the next paint.
    screen.page = 5;
    const auto five = paint();
    EXPECT_EQ(raw(five, 465, 86), amber);
    EXPECT_NE(raw(five, 290, 86), amber); // the MOD tab
    screen.page = 3;
    const auto three = paint();
    EXPECT_EQ(raw(three, 290, 86), amber);
    EXPECT_NE(raw(three, 465, 86), amber);

    // Page 9 paints exactly as page 5 does, and page -4 exactly as page 0, so out-of-range pages
    // are clamped to 0 to 5; the knob readout stays on for both paints, so it is compared as well.
    screen.page = 9;
    EXPECT_FALSE(differAnywhere(paint(), five));
    screen.page = -4;
    screen.activeKnob = 3;
    screen.activeKnobTime = clock.get();
    const auto clampedLow = paint();
    screen.page = 0;
    EXPECT_FALSE(differAnywhere(clampedLow, paint()));
}

TEST_F(ScreenTest, MessageShowsForSixteenHundredMilliseconds)
{
    const juce::Rectangle<int> box(74, 134, 420, 54);
    const auto plain = paint();

    screen.showMessage("RECORDING");
    // showMessage stamps the current clock value, which later paints measure the elapsed time
    // from.
    EXPECT_EQ(screen.messageTime, clock.get());
    const auto shown = paint();
    oqtest::savePng(shown, "screen_message");
    EXPECT_TRUE(differIn(shown, plain, box));
    // The strips above and below the message box, rows 0 to 132 and 189 to 321, must stay
    // untouched.
    EXPECT_FALSE(differIn(shown, plain, { 0, 0, 568, 133 }));
    EXPECT_FALSE(differIn(shown, plain, { 0, 189, 568, 133 }));

    const struct {
        juce::uint32 elapsed;
        bool drawn;
    } rows[] = { { 1, true }, { 1599, true }, { 1600, false }, { 60000, false }, { 0x80000000u, false } };
    for (const auto& r : rows) {
        clock.set(screen.messageTime + r.elapsed);
        EXPECT_EQ(differIn(paint(), plain, box), r.drawn) << r.elapsed;
    }

    // Across the counter's wrap.
    clock.set(0xffffff00u);
    screen.showMessage("PLAYING");
    // Unsigned subtraction across the wrap gives 0x200 + 0x100 = 768 ms, still shown; at 0x640 it
    // gives 1856 ms, past 1600, so the message is gone.
    clock.set(0x00000200u);
    EXPECT_TRUE(differIn(paint(), plain, box));
    clock.set(0x00000640u);
    EXPECT_FALSE(differIn(paint(), plain, box));

    // An empty message never shows.
    screen.showMessage({});
    // After an empty message the whole screen matches the plain paint.
    EXPECT_FALSE(differAnywhere(paint(), plain));
}

TEST_F(ScreenTest, KnobReadoutShowsForFourteenHundredMilliseconds)
{
    const juce::Rectangle<int> box(184, 151, 200, 76);
    const auto plain = paint();
    screen.activeKnob = 1;
    screen.activeKnobTime = clock.get();
    const auto shown = paint();
    oqtest::savePng(shown, "screen_readout");
    EXPECT_TRUE(differIn(shown, plain, box));

    const struct {
        juce::uint32 elapsed;
        bool drawn;
    } rows[] = { { 0, true }, { 1399, true }, { 1400, false }, { 0xfffffff0u, false } };
    for (const auto& r : rows) {
        clock.set(screen.activeKnobTime + r.elapsed);
        EXPECT_EQ(differIn(paint(), plain, box), r.drawn) << r.elapsed;
    }

    clock.set(screen.activeKnobTime);
    // activeKnob -1 means no slot, and 4 lies outside slots 0 to 3; both paint the plain screen
    // even with a fresh timestamp.
    screen.activeKnob = -1;
    EXPECT_FALSE(differAnywhere(paint(), plain));
    screen.activeKnob = 4; // not a slot
    EXPECT_FALSE(differAnywhere(paint(), plain));

    clock.set(0xfffffc00u);
    screen.activeKnob = 0;
    screen.activeKnobTime = clock.get();
    // Across the wrap 0x400 + 0x100 = 1280 ms have passed, under 1400, so the readout still shows.
    clock.set(0x00000100u);
    EXPECT_TRUE(differIn(paint(), plain, box));
}

TEST_F(ScreenTest, RightAlignedBarGrowsFromTheRightAndTurnsAmberWhenTouched)
{
    auto* predelay = processor.apvts.getParameter("predelay"); // page 0, slot 2: top right
    // 0.25 is normalised: the bar covers a quarter of its 134.68-pixel band from the right end,
    // about 509.3 to 543, so x 512 and 540 are lit and 507 is not.
    predelay->setValueNotifyingHost(0.25f);
    const juce::uint32 teal = col::teal.getPixelARGB().getNativeARGB();
    const juce::uint32 amber = col::amber.getPixelARGB().getNativeARGB();

    // Bar band y 163..168, x 408.32..543; a quarter is 33.67 wide.
    const auto quiet = paint();
    oqtest::savePng(quiet, "screen_bars");
    EXPECT_EQ(raw(quiet, 512, 165), teal);
    EXPECT_EQ(raw(quiet, 540, 165), teal);
    EXPECT_NE(raw(quiet, 507, 165), teal);

    // Slot 2 is the predelay slot, so touching it turns its bar amber.
    screen.activeKnob = 2;
    screen.activeKnobTime = clock.get();
    const auto touched = paint();
    EXPECT_EQ(raw(touched, 512, 165), amber);
    EXPECT_NE(raw(touched, 507, 165), amber);

    // Another slot touched leaves this one teal.
    screen.activeKnob = 3;
    EXPECT_EQ(raw(paint(), 512, 165), teal);
}

TEST_F(ScreenTest, LooperStripByState)
{
    // The looper's memory is sized here, and the bar's fill is its length as a fraction of that
    // memory.
    processor.prepareToPlay(48000.0, 512); // 60 s of loop memory
    const juce::Colour trough = col::screenDim.withAlpha(0.3f);
    // Bar (127, 287, 344, 6); dot centre (30, 290); half the bar ends at x 299.
    struct Row {
        const char* name;
        int state, length, position;
        juce::uint32 now;
        juce::Colour dot;
        juce::uint32 at200, at301, at400;
    };
    // c draws one colour over transparent, over draws it over the trough, matching how the bar's
    // fill is laid on the trough.
    const auto c = [](juce::Colour colour) { return composite({ colour }); };
    const auto over = [trough](juce::Colour colour) { return composite({ trough, colour }); };
    // Recording 30 s of the 60 s memory fills half the bar; at 1200 ms (300 ms period 4, even) the
    // dot is full coral and at 1500 ms (period 5, odd) it is dimmed to alpha 0.3.
    const Row rows[] = {
        { "empty", 0, 0, 0, 1000, col::screenDim, c(trough), c(trough), c(trough) },
        { "recording, even 300 ms", 1, 30 * 48000, 30 * 48000, 1200, col::coral, over(col::coral), c(trough),
          c(trough) },
        { "recording, odd 300 ms", 1, 30 * 48000, 30 * 48000, 1500, col::coral.withAlpha(0.3f), over(col::coral),
          c(trough), c(trough) },
        { "playing halfway", 2, 96000, 48000, 1500, col::green, over(col::green.withAlpha(0.55f)), c(col::green),
          c(trough) },
        { "overdub halfway", 3, 96000, 48000, 1500, col::amber, over(col::amber.withAlpha(0.55f)), c(col::amber),
          c(trough) },
        { "stopped halfway", 4, 96000, 48000, 1500, col::screenDim, over(col::screenDim.withAlpha(0.55f)), c(trough),
          c(trough) },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        publish(r.state, r.length, r.position);
        // The clock is set before painting because the recording dot's blink is read from it.
        clock.set(r.now);
        const auto image = paintLoop();
        // The row name becomes the file name, e.g. "recording, even 300 ms" gives
        // screen_loop_recording_even_300_ms.
        const juce::String name = juce::String(r.name).replace(" ", "_").removeCharacters(",");
        oqtest::savePng(image, "screen_loop_" + name);
        // The dot is sampled one pixel up and left of its centre at (30, 290).
        EXPECT_EQ(raw(image, 29, 289), c(r.dot));
        EXPECT_EQ(raw(image, 200, 290), r.at200);
        EXPECT_EQ(raw(image, 301, 290), r.at301);
        EXPECT_EQ(raw(image, 400, 290), r.at400);
    }

    // A full recording fills the bar; a looper without memory fills nothing.
    publish(oq::recording, 60 * 48000, 60 * 48000);
    EXPECT_EQ(raw(paintLoop(), 468, 290), composite({ trough, col::coral }));
    // An unprepared processor has no loop memory, so even a recording state leaves the bar as bare
    // trough.
    OrvikProcessor unprepared;
    oqui::Screen bare(unprepared);
    unprepared.engine.looper.publishedState = oq::recording;
    unprepared.engine.looper.publishedLength = 48000;
    const auto image = oqtest::renderWith(568, 322, [&bare](juce::Graphics& g) {
        oqui::ScreenTestAccess::drawLoop(bare, g, { 25.0f, 279.0f, 510.0f, 22.0f });
    });
    EXPECT_EQ(raw(image, 130, 290), composite({ trough }));
}

} // namespace
