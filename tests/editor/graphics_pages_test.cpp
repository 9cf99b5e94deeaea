// The screen's page pictures: frame, grid, dispatch and the TONE, MOD, DYN
// and GLOBAL graphics, read back pixel by pixel.
#include "editor/decay_display.h"
#include "editor/palette.h"
#include "editor/screen.h"
#include "graphics_helpers.h"
#include "test_access.h"

#include "plugin/choices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace col = oqui::col;
// Every render starts from this colour, and a pixel nothing was drawn on keeps its exact value.
const juce::Colour bg = col::screenBg;

// Each test gets its own processor and a screen built on it. draw() picks the page and renders the
// screen's graphic area over bg. set() writes raw parameter values that the next draw() reads.
class GraphicsPages : public ::testing::Test {
protected:
    // plot = (30, 32, 600, 360): integer edges, 10 px per dB on TONE.
    juce::Image draw(int page, juce::Rectangle<float> area = { 20.0f, 20.0f, 620.0f, 384.0f }, int width = 660,
                     int height = 600)
    {
        // The page must be set before rendering, because drawGraphic draws whichever page the
        // screen holds.
        screen.page = page;
        return oqtest::renderWith(
            width, height, [&](juce::Graphics& g) { oqui::ScreenTestAccess::drawGraphic(screen, g, area); }, bg);
    }

    // Goes through gfx::setRaw, so an unknown id fails the assertion there and no value is
    // written.
    void set(const char* id, float value) { gfx::setRaw(proc, id, value); }

    OrvikProcessor proc;
    // Declared after proc because members are built in declaration order, so the processor exists
    // before the screen takes it.
    oqui::Screen screen { proc };
};

// The "aarrggbb" form of an untouched pixel, compared against gfx::at results.
const std::string empty = gfx::hex(bg.getPixelARGB());

// True when the pixel or one of its eight neighbours is close to c.
bool nearby(const juce::Image& image, float x, float y, juce::Colour c, int tolerance = 60)
{
    // Scans the 3×3 block around the truncated point. For example, (100.7, 50.2) checks columns
    // 99–101 and rows 49–51. This allows for a stroke centre that falls between pixels.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (gfx::distance(oqtest::rawPixel(image, static_cast<int>(x) + dx, static_cast<int>(y) + dy),
                              c.getPixelARGB())
                <= tolerance)
                return true;
    // Reached only when all nine pixels are farther than tolerance from c.
    return false;
}

// Counts matches over the whole image, so any stray use of colour c anywhere is caught.
int countNear(const juce::Image& image, juce::Colour c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += gfx::distance(oqtest::rawPixel(image, x, y), c.getPixelARGB()) <= tolerance;
    return n;
}

// --- common part --------------------------------------------------------------

TEST_F(GraphicsPages, FrameAndGrid)
{
    // Half-unit edges: the 1-unit frame then covers whole pixels.
    const juce::Rectangle<float> area(20.5f, 20.5f, 620.0f, 384.0f);
    // Page 5 is used here only for the frame and grid that every page shares.
    const auto image = draw(5, area);
    // Both ways of giving the alpha must agree, so 0.25 lands on byte 64 and the expected frame
    // pixel does not depend on how the float is converted.
    const auto frame = gfx::hex(gfx::over(bg, col::screenDim.withAlpha(0.25f)));
    EXPECT_EQ(frame, gfx::hex(gfx::over(bg, col::screenDim.withAlpha(static_cast<juce::uint8>(64)))));
    EXPECT_EQ(gfx::at(image, 20, 200), frame);
    EXPECT_EQ(gfx::at(image, 640, 200), frame);
    EXPECT_EQ(gfx::at(image, 300, 20), frame);
    EXPECT_EQ(gfx::at(image, 300, 404), frame);
    // The 1-unit frame centred on 20.5 spans exactly 20..21, so both neighbouring columns stay
    // untouched.
    EXPECT_EQ(gfx::at(image, 19, 200), empty);
    EXPECT_EQ(gfx::at(image, 21, 200), empty);

    // plot = (30.5, 32.5, 600, 360): rows trunc(32.5 + 90 i), columns trunc(30.5 + 150 i).
    const auto grid = gfx::over(bg, col::screenDim.withAlpha(0.12f));
    // As with the frame, 0.12 alpha must land on byte 31.
    EXPECT_EQ(gfx::hex(grid), gfx::hex(gfx::over(bg, col::screenDim.withAlpha(static_cast<juce::uint8>(31)))));
    // 32.5 + 90 = 122.5, and a 1-unit line centred there covers exactly row 122. Rows 212 and 302
    // follow in the same way.
    for (int row : { 122, 212, 302 }) {
        EXPECT_EQ(gfx::at(image, 60, row), gfx::hex(grid)) << row;
        EXPECT_EQ(gfx::at(image, 60, row + 1), empty) << row;
        EXPECT_EQ(gfx::at(image, 60, row - 1), empty) << row;
        // Half-covered end pixels at 30.5 and 630.5.
        EXPECT_NE(gfx::at(image, 30, row), empty);
        // Columns 29 and 631 lie outside the plot's 30.5..630.5 span, so the rows stop there.
        EXPECT_EQ(gfx::at(image, 29, row), empty);
        EXPECT_EQ(gfx::at(image, 631, row), empty);
    }
    // 30.5 + 150 = 180.5, so the vertical line centred there covers only column 180.
    for (int column : { 180, 330, 480 }) {
        EXPECT_EQ(gfx::at(image, column, 34), gfx::hex(grid)) << column;
        EXPECT_EQ(gfx::at(image, column + 1, 34), empty) << column;
        EXPECT_EQ(gfx::at(image, column - 1, 34), empty) << column;
        // Row 31 is above the plot top at 32.5, and the vertical lines do not reach it.
        EXPECT_EQ(gfx::at(image, column, 31), empty) << column;
    }
    // Crossings are blended twice.
    EXPECT_EQ(gfx::at(image, 330, 122), gfx::hex(gfx::over(grid, col::screenDim.withAlpha(0.12f))));
}

TEST_F(GraphicsPages, EmptyPlotSkipsTheGrid)
{
    // The area is only 20 × 24, so the plot inside it has no width or height left. Only the frame
    // should appear.
    const juce::Rectangle<float> area(40.5f, 40.5f, 20.0f, 24.0f);
    const auto image = draw(5, area, 100, 100);
    // Only the frame: nothing inside it.
    EXPECT_EQ(gfx::inkPixels(image, { 43, 43, 15, 19 }, bg), 0);
    // The frame's perimeter, about 2 × (20 + 24) pixels, must still be inked.
    EXPECT_GT(gfx::inkPixels(image, { 40, 40, 21, 25 }, bg), 40);
}

TEST_F(GraphicsPages, OutOfRangePagesShowTheNearestPage)
{
    // Renders the out-of-range page and the page it should fall back to, and requires that no
    // pixel in the whole image differs.
    const auto compare = [this](int page, int shown) {
        const auto a = draw(page), b = draw(shown);
        EXPECT_EQ(gfx::differingPixels(a, b, a.getBounds()), 0) << page;
    };
    set("mix", 0.5f);
    // A non-zero mix and input peak give the pages content that depends on state, so the
    // comparisons are not between blank pictures.
    proc.inputPeak = 0.5f;
    compare(-1, 0);
    compare(-100, 0);
    compare(6, 5);
    compare(1000, 5);
    // And the pages do differ from each other.
    EXPECT_GT(gfx::differingPixels(draw(0), draw(1), { 0, 0, 660, 600 }), 1000);
}

TEST_F(GraphicsPages, DecaySettingsReadTheirParameters)
{
    using S = oqui::DecaySettings;
    // Each id is paired with the DecaySettings member that should receive it. A member read from
    // the wrong id would show another id's value.
    const std::pair<const char*, float S::*> ids[] = {
        { "decay", &S::decay },   { "predelay", &S::predelay }, { "size", &S::size },         { "charA", &S::charA },
        { "charB", &S::charB },   { "mix", &S::mix },           { "echo", &S::echo },         { "hiDamp", &S::hiDamp },
        { "lowDecay", &S::lowDecay }, { "killDry", &S::killDry }, { "freeze", &S::freeze },
    };
    // The ids get 0.04, 0.07, 0.10 and so on, all different. The second loop repeats the same
    // float additions, so exact equality holds.
    float value = 0.01f;
    for (const auto& [id, member] : ids)
        set(id, value += 0.03f);
    const S read = S::read(proc.apvts);
    value = 0.01f;
    for (const auto& [id, member] : ids)
        EXPECT_EQ(read.*member, value += 0.03f) << id;
    // rawValue gives 0 for an id the tree does not have.
    EXPECT_EQ(oqui::rawValue(proc.apvts, "noSuchParameter"), 0.0f);
}

// --- TONE -----------------------------------------------------------------------

float toneX(float f) { return 30.0f + std::log(f / 20.0f) * 600.0f / std::log(1000.0f); }
// +12 dB sits at the plot top (row 32), at 10 px per dB. So 0 dB is row 152 and −24 dB is row 392.
float toneY(double dB) { return static_cast<float>(32.0 + (12.0 - dB) * 10.0); }

// The response in dB: Butterworth high-pass and low-pass, then the tilt.
double toneDb(double f, double lowCut, double highCut, double tilt)
{
    // Two fourth-power Butterworth magnitudes are multiplied by a tilt factor that is 1 at 800 Hz.
    // At 20 Hz with tilt 1, the factor is 1 + 0.5 × (40/820 − 1) ≈ 0.524, or −5.6 dB. Adding the
    // −3.01 dB high-pass gives the −8.6 dB checked below.
    const double g = 1.0 / std::sqrt(1.0 + std::pow(lowCut / f, 4.0)) / std::sqrt(1.0 + std::pow(f / highCut, 4.0))
                   * (1.0 + 0.5 * tilt * (2.0 * f / (f + 800.0) - 1.0));
    // Gains at or below zero, and anything under −40 dB, read as the −40 dB floor.
    return g > 0.0 ? std::max(20.0 * std::log10(g), -40.0) : -40.0;
}

TEST_F(GraphicsPages, ToneResponse)
{
    // The reference curve reads as the documented edge cases.
    EXPECT_NEAR(toneDb(20.0, 20.0, 20000.0, 0.0), -3.01, 0.005);
    EXPECT_NEAR(toneDb(20000.0, 20.0, 20000.0, 0.0), -3.01, 0.005);
    EXPECT_NEAR(toneDb(1000.0, 20.0, 20000.0, 0.0), 0.0, 0.005);
    EXPECT_NEAR(toneDb(20.0, 40.0, 16000.0, 0.0), -12.3, 0.05);
    EXPECT_NEAR(toneDb(20.0, 20.0, 20000.0, 1.0), -8.6, 0.05);
    EXPECT_NEAR(toneDb(20.0, 20.0, 20000.0, -1.0), 0.37, 0.005);
    // With both cuts at 1 kHz, the high-pass alone is about 1/2500 at 20 Hz, near −68 dB, so the
    // floor applies.
    EXPECT_EQ(toneDb(20.0, 1000.0, 1000.0, 0.0), -40.0);
    // At the common cutoff each filter gives −3.01 dB, which sums to −6.02.
    EXPECT_NEAR(toneDb(1000.0, 1000.0, 1000.0, 0.0), -6.02, 0.005);

    struct Case {
        float lowCut, highCut, tilt;
    };
    const Case cases[] = { { 20.0f, 20000.0f, 0.0f }, { 40.0f, 16000.0f, 0.0f }, { 20.0f, 20000.0f, 1.0f },
                           { 20.0f, 20000.0f, -1.0f }, { 1000.0f, 1000.0f, 0.0f }, { 150.0f, 6000.0f, 0.4f } };
    set("hiDamp", 1.0f); // the damping marker at the right edge, out of the way
    for (const auto& c : cases) {
        set("lowCut", c.lowCut);
        set("highCut", c.highCut);
        set("tilt", c.tilt);
        const auto image = draw(2);
        if (c.lowCut == 40.0f)
            oqtest::savePng(image, "graphics_tone_default");
        // Columns from the ends to the middle, where the curve is gentle
        // enough for its stroke's centre to mark it (10 px per dB). The -40 dB
        // floor lies below the plot and is drawn there.
        for (int x : { 31, 60, 200, static_cast<int>(toneX(1000.0f)), 500, 628 }) {
            // This inverts toneX at the pixel centre. For x = 31, f = 20 × 1000^(1.5/600) ≈ 20.35
            // Hz.
            const double f = 20.0 * std::pow(1000.0, (x + 0.5 - 30.0) / 600.0);
            const float expected = toneY(toneDb(f, c.lowCut, c.highCut, c.tilt));
            // Searches the full height, so the column must hold no teal other than the curve.
            const auto centre = gfx::centroidY(image, x, 0, image.getHeight() - 1, gfx::near(col::teal, 40));
            ASSERT_TRUE(centre) << c.lowCut << " " << x;
            // With both cuts at 1 kHz the flanks are steep at these columns. The stroke's centroid
            // then drifts from the centre line, and the tolerance widens to 4 px.
            const bool steep = c.lowCut == 1000.0f && (x == 500 || x == 200);
            EXPECT_NEAR(*centre, expected, steep ? 4.0f : 1.0f) << c.lowCut << " " << c.tilt << " " << x;
        }
    }
}

TEST_F(GraphicsPages, ToneFlatAtOneKilohertzCoversWholePixels)
{
    set("lowCut", 20.0f);
    set("highCut", 20000.0f);
    set("tilt", 0.0f);
    set("hiDamp", 0.0f);
    // hiDamp 0 is 1200 Hz, so the marker sits near x 386, away from the 1 kHz column near 369.
    const auto image = draw(2);
    // 0 dB is row 152 exactly; the 2-unit stroke covers rows 151 and 152.
    const int x = static_cast<int>(toneX(1000.0f));
    EXPECT_EQ(gfx::at(image, x, 151), gfx::hex(col::teal.getPixelARGB()));
    EXPECT_EQ(gfx::at(image, x, 152), gfx::hex(col::teal.getPixelARGB()));
    EXPECT_EQ(gfx::at(image, x, 149), empty);
    EXPECT_EQ(gfx::at(image, x, 154), empty);
}

TEST_F(GraphicsPages, ToneDampingMarkerAndLabels)
{
    // A damping frequency whose marker lies on a pixel centre (x = 400.5).
    const double dampHz = 20.0 * std::exp(370.5 / 600.0 * std::log(1000.0));
    set("hiDamp", static_cast<float>(std::log(dampHz / 1200.0) / std::log(15.0)));
    set("lowCut", 20.0f);
    set("highCut", 20000.0f);
    // The dashes are checked in column 400. They run three rows on and three rows off, starting at
    // row 50.
    const auto image = draw(2);
    oqtest::savePng(image, "graphics_tone_marker");

    const auto dash = gfx::over(bg, col::amber.withAlpha(0.8f));
    for (int y0 = 50; y0 < 380; y0 += 6) {
        // These skips step over the curve, the grid rows 122, 212 and 302, and their antialiased
        // neighbours.
        if (y0 > 116 && y0 < 160)
            continue; // the curve and a grid row cross here
        if (std::abs(y0 - 212) < 8 || std::abs(y0 - 302) < 8)
            continue;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(gfx::at(image, 400, y0 + k), gfx::hex(dash)) << y0 + k;
        for (int k = 3; k < 6; ++k)
            EXPECT_EQ(gfx::at(image, 400, y0 + k), empty) << y0 + k;
    }
    // Row 392 is the plot bottom.
    EXPECT_EQ(gfx::at(image, 400, 392), empty); // dashes stop at the bottom

    // Texts, compared with the same texts drawn alone.
    const auto reference =
        gfx::textReference(660, 600, bg, "DAMP", { 370.5f, 32.0f, 60.0f, 12.0f }, juce::Justification::centred, 10.0f,
                           col::amber.withAlpha(0.8f));
    // Columns 399–401 are skipped because the dashed marker runs through the label.
    EXPECT_EQ(gfx::differingPixels(image, reference, { 370, 36, 61, 8 }, { 399, 400, 401 }), 0);

    // The three frequency labels are drawn into a separate background image. The inner scope ends
    // the Graphics context before the images are compared.
    juce::Image labels = oqtest::renderWith(660, 600, [](juce::Graphics&) {}, bg);
    {
        juce::Graphics g(labels);
        g.setColour(col::screenDim);
        g.setFont(oqui::FontOptions(10.0f, juce::Font::bold));
        const std::pair<float, const char*> marks[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
        for (const auto& [f, text] : marks)
            g.drawText(text, juce::Rectangle<float>(toneX(f) - 15.0f, 380.0f, 30.0f, 12.0f),
                       juce::Justification::centred, true);
    }
    // This makes sure the reference carries ink, so a zero difference cannot come from two blank
    // strips.
    EXPECT_GT(gfx::inkPixels(labels, { 30, 380, 600, 12 }, bg), 60);
    // Skips the grid columns and the marker columns, which cross the label row.
    EXPECT_EQ(gfx::differingPixels(image, labels, { 30, 380, 600, 12 }, { 180, 330, 480, 399, 400, 401 }), 0);
    // Centred at 0.233, 0.566 and 0.900 of the width.
    EXPECT_NEAR(toneX(100.0f), 30.0f + 0.233f * 600.0f, 0.5f);
    // log(50)/log(1000) ≈ 0.566, so 1 kHz sits at about x 370.
    EXPECT_NEAR(toneX(1000.0f), 30.0f + 0.566f * 600.0f, 0.5f);
    EXPECT_NEAR(toneX(10000.0f), 30.0f + 0.900f * 600.0f, 0.5f);
}

// --- MOD ------------------------------------------------------------------------

float modY(float v) { return 32.0f + 180.0f - v * 360.0f * 0.42f; }

TEST_F(GraphicsPages, ModOffDrawsOnlyTheTankCurve)
{
    set("fxType", 0.0f);
    set("tankMod", 0.0f);
    // With fxType 0 there is no effect curve. Not even a loose amber match may appear anywhere.
    const auto image = draw(3);
    oqtest::savePng(image, "graphics_mod_off");
    EXPECT_EQ(countNear(image, col::amber, 120), 0);
    // A flat tank line through the centre (row 212).
    for (int x : { 40, 250, 620 }) {
        // Counts any pixel with red above 40 as curve ink. Row 212 is modY(0), the centre of the
        // plot.
        const auto centre = gfx::centroidY(image, x, 40, 380,
                                           [](juce::PixelARGB p) { return p.getRed() > 40; });
        ASSERT_TRUE(centre);
        EXPECT_NEAR(*centre, 212.0f, 0.01f) << x;
    }
    const auto reference = gfx::textReference(660, 600, bg, "FX OFF", { 30.0f, 32.0f, 600.0f, 14.0f },
                                              juce::Justification::topRight, 11.0f, col::screenDim);
    // Checks that the reference caption has ink before it is compared.
    EXPECT_GT(gfx::inkPixels(reference, { 30, 32, 600, 14 }, bg), 30);
    EXPECT_EQ(gfx::differingPixels(image, reference, { 30, 32, 600, 14 }, { 180, 330, 480 }), 0);
    // The "TANK MOD" legend sits at the bottom left, in rows 378–392.
    const auto tank = gfx::textReference(660, 600, bg, "TANK MOD", { 30.0f, 378.0f, 600.0f, 14.0f },
                                         juce::Justification::bottomLeft, 11.0f, col::screenDim);
    EXPECT_EQ(gfx::differingPixels(image, tank, { 30, 378, 600, 14 }, { 180, 330, 480 }), 0);
}

TEST_F(GraphicsPages, ModWaveforms)
{
    // Each case fixes one effect type with its rate and depth, the tank modulation, and the
    // caption expected for that type.
    struct Case {
        int fxType;
        float fxRate, fxDepth, tankRate, tankMod;
        const char* caption;
    };
    for (const auto& c :
        { Case { 1, 1.0f, 1.0f, 0.0f, 0.5f, "FX CHORUS" }, Case { 2, 0.4f, 0.5f, 1.0f, 1.0f, "FX VIBRATO" },
            Case { 3, 0.0f, 0.7f, 0.5f, 0.3f, "FX TREMOLO" }, Case { 4, 0.4f, 1.0f, 0.5f, 0.3f, "FX TAPE" } }) {
        set("fxType", static_cast<float>(c.fxType));
        set("fxRate", c.fxRate);
        set("fxDepth", c.fxDepth);
        set("tankRate", c.tankRate);
        set("tankMod", c.tankMod);
        const auto image = draw(3);
        oqtest::savePng(image, juce::String("graphics_mod_") + juce::String(c.fxType));

        // Every vertex of both polylines lies on its stroke.
        const double fxHz = 0.05 * std::pow(160.0, c.fxRate);
        const double w = fxHz * 6.2832;
        // There are 301 vertices, 2 px apart, covering x 30..630.
        for (int j = 0; j <= 300; ++j) {
            const double s = j * 4.0 / 300.0;
            double v = std::sin(s * w) * c.fxDepth;
            if (c.fxType == 4)
                v = (0.8 * std::sin(s * w) + 0.2 * std::sin(s * 6.8 * 6.2832)) * c.fxDepth;
            // The ASSERT stops at the first vertex that misses, so one bad case does not flood the
            // output.
            ASSERT_TRUE(nearby(image, 30.0f + 2.0f * static_cast<float>(j), modY(static_cast<float>(v)), col::amber))
                << c.fxType << " " << j;
        }
        // tankRate 0 gives 0.25 × 0.15 = 0.0375 Hz, which is 0.15 cycles over 4 s. Each step of 1
        // in the rate doubles the frequency 4 times.
        const double tankW = 0.25 * std::pow(2.0, 4.0 * c.tankRate) * 0.15 * 6.2832;
        for (int i = 0; i <= 200; i += 10) {
            const double v = std::sin(i * 4.0 / 200.0 * tankW) * c.tankMod;
            // The effect curve may pass over the tank curve.
            const float x = 30.0f + 3.0f * static_cast<float>(i), y = modY(static_cast<float>(v));
            // At a tank vertex the test accepts either the dim tank colour or the amber effect
            // curve drawn over it.
            EXPECT_TRUE(nearby(image, x, y, col::screenDim, 60) || nearby(image, x, y, col::amber))
                << c.fxType << " " << i;
        }
        const auto reference = gfx::textReference(660, 600, bg, c.caption, { 30.0f, 32.0f, 600.0f, 14.0f },
                                                  juce::Justification::topRight, 11.0f, col::screenDim);
        // Only the right part of the caption strip is compared, with grid column 480 skipped.
        EXPECT_EQ(gfx::differingPixels(image, reference, { 400, 32, 230, 10 }, { 480 }), 0) << c.caption;
    }
}

TEST_F(GraphicsPages, ModRates)
{
    // fxRate 1: 8 Hz, 32 cycles in 4 s; the tank at tankRate 0: 0.15 cycles.
    set("fxType", 1.0f);
    set("fxRate", 1.0f);
    set("fxDepth", 1.0f);
    set("tankRate", 0.0f);
    set("tankMod", 1.0f);
    // 8 Hz over 4 s gives 32 cycles, and each cycle crosses the centre row twice.
    const auto image = draw(3);
    int crossings = 0;
    bool above = false;
    // A column whose centroid is above row 212 counts as the upper half. Every change between
    // columns counts as one crossing.
    for (int x = 31; x < 629; ++x) {
        // Upper half of the amber stroke in this column?
        const auto c = gfx::centroidY(image, x, 32, 392, gfx::near(col::amber, 60));
        if (!c)
            continue;
        // above starts false, so a first column above the centre also counts. The ±2 tolerance
        // absorbs this and any end effects.
        const bool nowAbove = *c < 212.0f;
        crossings += nowAbove != above;
        above = nowAbove;
    }
    EXPECT_NEAR(crossings, 64, 2);
    // The tank curve ends at sin(0.15 * 2 pi) of full swing.
    EXPECT_TRUE(
        nearby(image, 629.0f, modY(static_cast<float>(std::sin(4.0 * 0.25 * 0.15 * 6.2832))), col::screenDim, 60));
}

// --- DYN ------------------------------------------------------------------------

class GraphicsDyn : public GraphicsPages {
protected:
    // Square plot (30, 32, 360, 360): 7.5 units per dB, the diagonal at 45 degrees.
    juce::Image drawDyn() { return draw(4, { 20.0f, 20.0f, 380.0f, 384.0f }, 420, 440); }
    // −48 dB in maps to x 30 and 0 dB in to x 390.
    static float x(float dBin) { return 30.0f + (dBin + 48.0f) * 7.5f; }
    // −48 dB out maps to row 392 and 0 dB out to row 32.
    static float y(float dBout) { return 392.0f - (dBout + 48.0f) * 7.5f; }
    std::optional<float> curveAt(const juce::Image& image, float column)
    {
        // Below the caption; the stroke may run above the plot near 0 dB out.
        const int top = column > 300.0f ? 20 : 48;
        return gfx::centroidY(image, static_cast<int>(column), top, 439, gfx::near(col::teal, 40));
    }
};

TEST_F(GraphicsDyn, NeutralCurveLiesOnTheDiagonal)
{
    set("compress", 0.0f);
    set("drive", 0.0f);
    const auto image = drawDyn();
    oqtest::savePng(image, "graphics_dyn_neutral");
    // k starts at 4 to skip the input marker circle around x 30. Pixel (30 + k, 391 − k) is the
    // one the diagonal stroke covers fully.
    for (int k = 4; k < 356; ++k)
        ASSERT_EQ(gfx::at(image, 30 + k, 392 - k - 1), gfx::hex(col::teal.getPixelARGB())) << k;
}

TEST_F(GraphicsDyn, CompressorAndDrive)
{
    set("compress", 1.0f);
    set("drive", 0.0f);
    auto image = drawDyn();
    oqtest::savePng(image, "graphics_dyn_compress");
    // Columns half a pixel inside the ends: the curve has moved by half a pixel.
    ASSERT_TRUE(curveAt(image, x(-48.0f)) && curveAt(image, x(-36.0f)) && curveAt(image, x(0.0f) - 1.0f));
    // x(−48) is 30 and y(−42.2) is 348.5.
    EXPECT_NEAR(*curveAt(image, x(-48.0f)), y(-42.2f) - 0.5f, 1.0f);
    EXPECT_NEAR(*curveAt(image, x(-36.0f)), y(-30.2f), 1.0f);
    EXPECT_NEAR(*curveAt(image, x(0.0f) - 1.0f), y(-21.2f), 1.0f);
    // The diagonal still shows where the curve is not.
    EXPECT_LE(gfx::distance(oqtest::rawPixel(image, 330, 91), gfx::over(bg, col::screenDim.withAlpha(0.4f))), 40);

    set("compress", 0.0f);
    set("drive", 1.0f);
    image = drawDyn();
    oqtest::savePng(image, "graphics_dyn_drive");
    // Column 36 has its centre at 36.5, which is 6.5 px right of x 30. That is −48 + 6.5/7.5 dB
    // in.
    ASSERT_TRUE(curveAt(image, x(-24.0f)) && curveAt(image, x(0.0f) - 1.0f) && curveAt(image, 36.0f));
    EXPECT_NEAR(*curveAt(image, x(-24.0f)), y(-4.34f), 1.0f);
    EXPECT_NEAR(*curveAt(image, x(0.0f) - 1.0f), y(0.0f), 1.0f);
    // Steep at the start (right of the marker): -47.2 dB in gives -45.6 dB.
    const double in = -48.0 + 6.5 / 7.5;
    // This is the tanh drive curve, scaled so that −48 maps to −48 and 0 maps to 0.
    const double out = 48.0 * std::tanh((in + 48.0) / 48.0 * 3.0) / std::tanh(3.0) - 48.0;
    EXPECT_NEAR(*curveAt(image, 36.0f), y(static_cast<float>(out)), 1.5f);
}

TEST_F(GraphicsDyn, InputMarker)
{
    // Non-positive, tiny and NaN peaks all put the marker at −48 dB. A peak of 0.5 is
    // 20·log10(0.5) = −6.02 dB, and peaks of 1 or more cap at 0 dB.
    const auto amber = gfx::hex(col::amber.getPixelARGB());
    struct Case {
        float peak;
        float centreX;
    };
    for (const auto& c : { Case { 0.0f, x(-48.0f) }, Case { -1.0f, x(-48.0f) }, Case { 1.0f, x(0.0f) },
                           Case { 2.0f, x(0.0f) }, Case { 0.5f, x(-6.0206f) }, Case { 0.001f, x(-48.0f) } }) {
        // inputPeak is written directly; drawDyn reads it on each render.
        proc.inputPeak = c.peak;
        const auto image = drawDyn();
        // A filled circle of diameter 8 on the bottom edge.
        EXPECT_EQ(gfx::at(image, c.centreX - 1.0f, 387.0f), amber) << c.peak;
        EXPECT_EQ(gfx::at(image, c.centreX, 388.0f), amber) << c.peak;
        EXPECT_EQ(gfx::at(image, c.centreX, 382.0f), c.peak < 0.01f ? empty : gfx::at(image, c.centreX, 382.0f));
    }
    // A NaN peak places the marker at the left end, like silence.
    proc.inputPeak = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(gfx::at(drawDyn(), x(-48.0f), 388.0f), amber);
}

TEST_F(GraphicsDyn, Caption)
{
    // Only the first 80 columns are compared, which are within the caption's text.
    const auto image = drawDyn();
    const auto reference = gfx::textReference(420, 440, bg, "INPUT  >  REVERB", { 30.0f, 32.0f, 360.0f, 14.0f },
                                              juce::Justification::topLeft, 11.0f, col::screenDim);
    EXPECT_GT(gfx::inkPixels(reference, { 30, 32, 150, 14 }, bg), 50);
    EXPECT_EQ(gfx::differingPixels(image, reference, { 30, 32, 80, 14 }), 0);
}

// --- GLOBAL ---------------------------------------------------------------------

TEST_F(GraphicsPages, GlobalBars)
{
    // Bars (180.24, 38, 107.52, 332) and (372.24, 38, 107.52, 332); labels below.
    const auto trough = gfx::hex(gfx::over(bg, col::screenDim.withAlpha(0.3f)));
    // Here 0.3 alpha must land on byte 76, so the trough colour can be written either way.
    EXPECT_EQ(trough, gfx::hex(gfx::over(bg, col::screenDim.withAlpha(static_cast<juce::uint8>(76)))));
    struct Case {
        float peak;
        juce::Colour colour;
        float fraction;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each fraction matches (20·log10(peak) + 60) / 60, clamped to 0..1. For example, 0.01 is −40
    // dB, giving 1/3. The colour turns coral between 0.891 (−1.0 dB) and 0.9 (−0.92 dB).
    for (const auto& c : { Case { 0.9f, col::coral, 0.98475f }, Case { 0.891f, col::teal, 0.98330f },
             Case { 0.5f, col::teal, 0.89966f }, Case { 0.01f, col::teal, 1.0f / 3.0f },
             Case { 1.0f, col::coral, 1.0f }, Case { 4.0f, col::coral, 1.0f }, Case { 0.001f, col::teal, 0.0f },
             Case { 0.0f, col::teal, 0.0f }, Case { -0.5f, col::teal, 0.0f }, Case { nan, col::teal, 0.0f } }) {
        // The meters are tested one at a time, with the other meter's peak held at 0.
        for (int meter = 0; meter < 2; ++meter) {
            proc.inputPeak = meter == 0 ? c.peak : 0.0f;
            proc.outputPeak = meter == 1 ? c.peak : 0.0f;
            const auto image = draw(5);
            if (c.peak == 0.5f && meter == 0)
                oqtest::savePng(image, "graphics_global");
            // 234 and 426 are the middle columns of the two bars: left edge plus 53.76.
            const int x = meter == 0 ? 234 : 426;
            // The bar bottom is 38 + 332 = 370, and the fill rises by fraction × 332.
            const float top = 370.0f - c.fraction * 332.0f;
            if (c.fraction > 0.0f) {
                EXPECT_EQ(gfx::at(image, x, top + 1.5f), gfx::hex(c.colour.getPixelARGB())) << c.peak;
                EXPECT_EQ(gfx::at(image, x, 368), gfx::hex(c.colour.getPixelARGB())) << c.peak;
            }
            // For nearly full bars, the pixel 1.5 px above the fill would fall outside the trough,
            // so it is not checked.
            if (c.fraction < 0.99f) {
                EXPECT_EQ(gfx::at(image, x, top - 1.5f), trough) << c.peak;
            }
            // Mid-height of the other bar must show only the trough, because its peak is 0.
            EXPECT_EQ(gfx::at(image, meter == 0 ? 426 : 234, 200), trough) << c.peak; // the other bar
        }
    }
}

TEST_F(GraphicsPages, GlobalLabels)
{
    const auto image = draw(5);
    // "IN" and "OUT" are drawn centred under the bar rectangles from GlobalBars, in a scope that
    // closes before the comparison.
    juce::Image reference = oqtest::renderWith(660, 600, [](juce::Graphics&) {}, bg);
    {
        juce::Graphics g(reference);
        g.setColour(col::screenDim);
        g.setFont(oqui::FontOptions(11.0f, juce::Font::bold));
        g.drawText("IN", juce::Rectangle<float>(180.24f, 370.0f, 107.52f, 16.0f), juce::Justification::centred, true);
        g.drawText("OUT", juce::Rectangle<float>(372.24f, 370.0f, 107.52f, 16.0f), juce::Justification::centred, true);
    }
    EXPECT_GT(gfx::inkPixels(reference, { 180, 370, 300, 16 }, bg), 40);
    // The box is inset by one pixel from the label boxes, and grid column 330 is skipped.
    EXPECT_EQ(gfx::differingPixels(image, reference, { 181, 371, 298, 14 }, { 330 }), 0);
}

// --- pictures -----------------------------------------------------------------------

TEST_F(GraphicsPages, SixPagesAtScreenSize)
{
    // The graphic area of a 568 x 322 screen, with a set of lively values.
    const juce::Rectangle<float> area(169.68f, 105.0f, 228.64f, 168.0f);
    set("algorithm", 5.0f);
    set("echo", 0.5f);
    set("predelay", 80.0f);
    set("mix", 0.45f);
    set("fxType", 1.0f);
    set("compress", 0.6f);
    set("drive", 0.4f);
    proc.inputPeak = 0.4f;
    proc.outputPeak = 0.95f;
    for (int page = 0; page < 6; ++page) {
        const auto image = draw(page, area, 568, 322);
        // At this smaller size, each page must still put ink on more than 500 pixels inside the
        // area.
        EXPECT_GT(gfx::inkPixels(image, area.toNearestInt(), bg), 500) << page;
        // The picture is named after the page's entry in choices::pages.
        oqtest::savePng(image, "graphics_page_" + choices::pages[page].toLowerCase());
    }
}

} // namespace
