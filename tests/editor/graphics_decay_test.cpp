// The decay display of the REVERB and CHAR pages: envelope model, readouts,
// and pixels of each curve and mark.
#include "editor/decay_display.h"
#include "editor/noise.h"
#include "editor/palette.h"
#include "graphics_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using oqui::DecayDisplay;
using oqui::DecaySettings;
namespace col = oqui::col;

// Algorithm indices passed to DecayDisplay as a plain int, so plate is 0 and dust is 9. The tests
// also pass -1, 10 and 1000 to reach the fallback for indices outside the named range.
enum { plate, hall, room, spring, charon, halo, mirror, gate, drift, dust };

// Every render is filled with this colour first, so a pixel equal to it counts as one that nothing
// was drawn on.
const juce::Colour bg = col::screenBg;

// A plot with integer edges, big enough for separate lines.
const juce::Rectangle<float> plot(10.0f, 10.0f, 1000.0f, 400.0f);

// Renders the display into an image 10 units wider and taller than the plot's right and bottom
// edges, so pixels just past the plot can be checked as untouched. With the default plot the image
// is 1020 by 420.
juce::Image draw(const DecayDisplay& display, bool charPage, juce::Rectangle<float> area = plot)
{
    return oqtest::renderWith(static_cast<int>(area.getRight()) + 10, static_cast<int>(area.getBottom()) + 10,
                              [&](juce::Graphics& g) { display.draw(g, charPage); }, bg);
}

// Starts from DecaySettings' defaults and overwrites only the listed members through pointers to
// members. If a member is listed twice, the later pair wins.
DecaySettings settings(std::initializer_list<std::pair<float DecaySettings::*, float>> values)
{
    DecaySettings s;
    for (const auto& [member, value] : values)
        s.*member = value;
    return s;
}

// --- envelope model ---------------------------------------------------------

TEST(GraphicsDecayEnvelope, PlainEnvelopeFallsSixtyDecibelsAtTheDecayTime)
{
    // Halo with default settings serves as the plain-envelope reference. The loop below shows that
    // dust and out-of-range indices match it.
    const DecayDisplay d(plot, halo, {});
    // The attack time constant for default settings is 0.5 × 0.035 + 0.002 = 0.0195 s, which all
    // the expectations below are built on.
    const float a = 0.5f * 0.035f + 0.002f;
    // The rise factor 1 − exp(−t/a) is exactly 0 at t = 0, so the envelope starts from silence.
    EXPECT_EQ(d.envelopeAt(0.0f, 2.0f), 0.0f);
    // At t = T the decay factor is 10^−3 (−60 dB), multiplied by the nearly complete rise.
    EXPECT_NEAR(d.envelopeAt(2.0f, 2.0f), 0.001f * (1.0f - std::exp(-2.0f / a)), 1e-7f);
    // At t = 1 and T = 2 the decay is 10^(−3·0.5) ≈ 0.0316. exp(−1/0.0195) is far below the
    // tolerance, so the rise term drops out.
    EXPECT_NEAR(d.envelopeAt(1.0f, 2.0f), std::pow(10.0f, -1.5f), 1e-6f);
    // With T = 100 the decay barely moves at t = a, so this isolates the rise factor 1 − e^−1 ≈
    // 0.632.
    EXPECT_NEAR(d.envelopeAt(a, 100.0f), (1.0f - std::exp(-1.0f)) * std::pow(10.0f, -3.0f * a / 100.0f), 1e-6f);

    // Dust and any index outside 0..8 draw the same plain envelope.
    for (int alg : { int(dust), -1, 10, 1000 }) {
        // Each probe time is compared exactly against the halo reference, so these indices must
        // follow the same code path, not merely a similar one.
        const DecayDisplay other(plot, alg, {});
        for (float t : { 0.01f, 0.3f, 2.5f })
            EXPECT_EQ(other.envelopeAt(t, 2.0f), d.envelopeAt(t, 2.0f)) << alg << " " << t;
    }
}

TEST(GraphicsDecayEnvelope, FreezeHoldsTheRisenLevel)
{
    // freeze at 1 turns on frozen() and removes the decay term from the envelope.
    const DecayDisplay frozen(plot, halo, settings({ { &DecaySettings::freeze, 1.0f } }));
    EXPECT_TRUE(frozen.frozen());
    // With the decay gone, 20 s into an envelope with a 0.2 s decay time still sits at the fully
    // risen level of exactly 1.
    EXPECT_EQ(frozen.envelopeAt(20.0f, 0.2f), 1.0f);
    // The frozen level does not depend on T: t = 29.9 with T = 0.2 equals t = 10 with T = 30.
    EXPECT_EQ(frozen.envelopeAt(29.9f, 0.2f), frozen.envelopeAt(10.0f, 30.0f));
    // Hall keeps its ripple while frozen, around the risen level.
    const DecayDisplay hallFrozen(plot, hall,
                                  settings({ { &DecaySettings::freeze, 1.0f }, { &DecaySettings::charB, 0.0f } }));
    // lo starts above any expected value and hi at zero, so the first sample sets both.
    float lo = 2.0f, hi = 0.0f;
    for (float t = 1.0f; t < 30.0f; t += 0.01f) {
        lo = std::min(lo, hallFrozen.envelopeAt(t, 0.2f));
        hi = std::max(hi, hallFrozen.envelopeAt(t, 0.2f));
    }
    EXPECT_GT(hi, 1.1f);
    EXPECT_LT(lo, 0.9f);
    EXPECT_GE(lo, 0.55f);
}

// For each algorithm, the listed control at 1 must reproduce the plain envelope to float
// precision. At 0 it must move more than half of the 99 samples by over 1%.
TEST(GraphicsDecayEnvelope, RippleFollowsTheCharacterControls)
{
    const DecayDisplay plain(plot, halo, {});
    struct Case {
        int alg;
        float DecaySettings::*smooth; // this control at 1 removes the ripple
    };
    for (const auto& c : { Case { plate, &DecaySettings::charA }, Case { hall, &DecaySettings::charB },
                           Case { room, &DecaySettings::charB }, Case { charon, &DecaySettings::charB } }) {
        DecaySettings s;
        s.*c.smooth = 1.0f;
        // Zeroing charA for Charon keeps its attack equal to the plain one; the other algorithms
        // keep the default charA.
        s.charA = c.alg == charon ? 0.0f : s.charA; // Charon's charA lengthens the attack
        const DecayDisplay smooth(plot, c.alg, s);
        s.*c.smooth = 0.0f;
        const DecayDisplay rippled(plot, c.alg, s);
        // Counts samples whose ratio to the plain envelope departs from 1 by more than 1%.
        // Comparing a ratio makes the test independent of how far the envelope has decayed.
        int differs = 0;
        for (float t = 0.05f; t < 5.0f; t += 0.05f) {
            EXPECT_FLOAT_EQ(smooth.envelopeAt(t, 2.0f), plain.envelopeAt(t, 2.0f)) << c.alg << " " << t;
            differs += std::abs(rippled.envelopeAt(t, 2.0f) / plain.envelopeAt(t, 2.0f) - 1.0f) > 0.01f;
        }
        EXPECT_GT(differs, 50) << c.alg;
    }
}

TEST(GraphicsDecayEnvelope, RippleDepths)
{
    // The ripple is value noise along 13 log1p(t / 12 ms), one row of the lattice.
    const auto h = [](float t) { return (oqui::valueNoise(13.0f * std::log1p(t / 0.012f), 1.0f) - 0.5f) * 2.0f; };
    const DecayDisplay plain(plot, halo, {});
    struct Case {
        int alg;
        float charA, charB;
        // Multiplier expected on the plain envelope at time t for this case's control values.
        std::function<float(float)> factor;
    };
    // Plate and Hall ripple at depth 0.45 in these settings, and Room at 0.125. Drift adds a
    // slower sine term at 4 L on top of the 0.45 noise ripple. Each factor must hold to 1e-6 at
    // four scattered times.
    const Case cases[] = {
        { plate, 0.0f, 0.3f, [&h](float t) { return 1.0f + 0.45f * h(t); } },
        { hall, 0.3f, 0.0f, [&h](float t) { return 1.0f + 0.45f * h(t); } },
        { room, 0.3f, 0.5f, [&h](float t) { return 1.0f + 0.125f * h(t); } },
        { drift, 1.0f, 1.0f,
          [&h](float t) { return 1.0f + 0.4f * std::sin(4.0f * std::log1p(t / 0.012f)) + 0.45f * h(t); } },
    };
    for (const auto& c : cases) {
        // Only charA and charB differ from the defaults, so any change from the plain envelope
        // comes from the character ripple.
        const DecayDisplay d(
            plot, c.alg, settings({ { &DecaySettings::charA, c.charA }, { &DecaySettings::charB, c.charB } }));
        for (float t : { 0.013f, 0.21f, 0.77f, 1.9f })
            EXPECT_NEAR(d.envelopeAt(t, 2.0f), plain.envelopeAt(t, 2.0f) * c.factor(t), 1e-6f) << c.alg << " " << t;
    }
}

TEST(GraphicsDecayEnvelope, CharonBloomsSlowly)
{
    const DecayDisplay d(plot, charon,
                         settings({ { &DecaySettings::charA, 1.0f }, { &DecaySettings::charB, 1.0f },
                                    { &DecaySettings::freeze, 1.0f } }));
    // charA at 1 adds 0.6 s to Charon's attack constant, giving a = 0.6195 s. Freeze removes the
    // decay, so at t = a the level is exactly 1 − e^−1 ≈ 0.632.
    const float a = 0.5f * 0.035f + 0.002f + 0.6f;
    EXPECT_FLOAT_EQ(d.envelopeAt(a, 2.0f), 1.0f - std::exp(-1.0f));
}

TEST(GraphicsDecayEnvelope, SpringRingsAtItsTension)
{
    // Spring with charA 0 and charB 1, frozen so that only the rise and the ringing shape the
    // curve.
    const DecayDisplay d(plot, spring,
                         settings({ { &DecaySettings::charA, 0.0f }, { &DecaySettings::charB, 1.0f },
                                    { &DecaySettings::freeze, 1.0f } }));
    // e * (1 + 0.6 sin(8 L)): the peaks and troughs of the ringing.
    const DecayDisplay plain(plot, halo, settings({ { &DecaySettings::freeze, 1.0f } }));
    for (float t : { 0.5f, 1.3f, 7.0f }) {
        // L is the log-time coordinate that the ringing's phase follows, so the ringing slows as
        // time grows.
        const float L = std::log1p(t / 0.012f);
        // The ringing multiplies the frozen plain level by 1 ± 0.6. A 1e-5 tolerance allows for
        // the larger values near the peaks.
        EXPECT_NEAR(d.envelopeAt(t, 1.0f), plain.envelopeAt(t, 1.0f) * (1.0f + 0.6f * std::sin(8.0f * L)), 1e-5f);
    }
}

TEST(GraphicsDecayEnvelope, MirrorSwellsRepeatAndFallThirtyDecibelsPerDecayTime)
{
    // T = 2 s. With charA 0.5 the swell period is P = 1.9 × 0.5 + 0.12 = 1.07 s.
    const float T = 2.0f;
    const DecayDisplay d(plot, mirror, settings({ { &DecaySettings::charA, 0.5f }, { &DecaySettings::charB, 1.0f } }));
    const float P = 1.9f * 0.5f + 0.12f;
    // Each period rises from 0 to its peak; no attack term.
    EXPECT_EQ(d.envelopeAt(0.0f, T), 0.0f);
    // Half-way through the first period the swell reaches a quarter of its peak. With the −30 dB
    // per T decay, 10^(−1.5 · 0.535 / 2) ≈ 0.397, the expected value is ≈ 0.0993.
    EXPECT_NEAR(d.envelopeAt(0.5f * P, T), 0.25f * std::pow(10.0f, -1.5f * 0.5f * P / T), 1e-5f);
    // Samples just before the ends of the first and second periods stand in for the peaks.
    const float peak1 = d.envelopeAt(0.9999f * P, T);
    const float peak2 = d.envelopeAt(1.9999f * P, T);
    // The first peak is 10^(−1.5 · 1.07 / 2) ≈ 0.158, so the swell peaks at full level before the
    // decay is applied.
    EXPECT_NEAR(peak1, std::pow(10.0f, -1.5f * P / T), 1e-3f);
    // Successive peaks are P apart, so they differ by −30 · 1.07 / 2 ≈ −16.05 dB.
    EXPECT_NEAR(20.0f * std::log10(peak2 / peak1), -30.0f * P / T, 0.01f);
    // Right after a period ends the level falls back to near 0, because each swell restarts from
    // zero.
    EXPECT_LT(d.envelopeAt(1.0001f * P, T), 1e-6f);

    const DecayDisplay frozen(plot, mirror,
                              settings({ { &DecaySettings::charA, 0.5f }, { &DecaySettings::charB, 1.0f },
                                         { &DecaySettings::freeze, 1.0f } }));
    // Frozen Mirror keeps each peak at 1, even after 20 periods.
    EXPECT_NEAR(frozen.envelopeAt(0.9999f * P, T), 1.0f, 1e-3f);
    EXPECT_NEAR(frozen.envelopeAt(20.9999f * P, T), 1.0f, 1e-3f);
}

TEST(GraphicsDecayEnvelope, GateHoldsThenDropsWhateverTheDecayAndFreeze)
{
    // The same gate shape is expected with freeze off and on.
    for (float freeze : { 0.0f, 1.0f }) {
        const DecayDisplay d(
            plot, gate, settings({ { &DecaySettings::charA, 0.0f }, { &DecaySettings::freeze, freeze } }));
        // The attack constant is the same 0.0195 s as in the plain envelope.
        const float a = 0.5f * 0.035f + 0.002f;
        for (float T : { 0.2f, 30.0f }) {
            // At 30 ms the gate is still rising toward its 0.9 hold level.
            EXPECT_FLOAT_EQ(d.envelopeAt(0.03f, T), 0.9f * (1.0f - std::exp(-0.03f / a)));
            // At 40 ms the level is exactly 0.9. The rise factor alone would give only 0.9 × 0.871
            // there, so the hold replaces the rise.
            EXPECT_FLOAT_EQ(d.envelopeAt(0.04f, T), 0.9f);
            // The 50 ms value is 0.9·e^(−45 × 0.01) ≈ 0.574, an exponential fall with rate 45/s
            // counted from the 40 ms sample.
            EXPECT_FLOAT_EQ(d.envelopeAt(0.05f, T), 0.9f * std::exp(-45.0f * 0.01f));
            // By 0.5 s the gate is silent whether T is 0.2 s or 30 s, so the decay time plays no
            // part.
            EXPECT_NEAR(d.envelopeAt(0.5f, T), 0.0f, 1e-8f);
        }
    }
}

TEST(GraphicsDecayEnvelope, NeverBelowZero)
{
    // Drift's wobble and ripple can sum below -1 with an extreme raw value.
    const DecayDisplay d(plot, drift, settings({ { &DecaySettings::charA, 1.0f }, { &DecaySettings::charB, 3.0f } }));
    int clamped = 0;
    // 10000 samples, 3 ms apart, over 30 s.
    for (float t = 0.0f; t < 30.0f; t += 0.003f) {
        const float v = d.envelopeAt(t, 5.0f);
        ASSERT_GE(v, 0.0f) << t;
        ASSERT_FALSE(std::isnan(v));
        // Zeros after t = 0 can only come from clamping. Requiring at least one proves the clamp
        // was exercised, not just never needed.
        clamped += v == 0.0f && t > 0.0f;
    }
    EXPECT_GT(clamped, 0);
}

// --- derived values and readouts --------------------------------------------

TEST(GraphicsDecayReadouts, Texts)
{
    // One readout case: the settings, the algorithm, which page to show and the expected rows in
    // order.
    struct Case {
        const char* what;
        DecaySettings s;
        int alg;
        bool charPage;
        juce::StringArray rows;
    };
    // Decay maps 0 to 200 ms, 1 to 30.0 s and the default 0.5 to 2.45 s. Times under a second show
    // whole milliseconds; longer ones show three significant figures. Pre-delay is in milliseconds
    // (500 shows as PRE 500 ms), and the CHAR page shows LOW and HIGH band times instead.
    const Case cases[] = {
        { "decay 0", settings({ { &DecaySettings::decay, 0.0f } }), hall, false,
            { "RT60 200 ms", "PRE 20 ms", "MIX 35%" } },
        { "decay 1", settings({ { &DecaySettings::decay, 1.0f } }), hall, false,
            { "RT60 30.0 s", "PRE 20 ms", "MIX 35%" } },
        { "decay 0.5", {}, hall, false, { "RT60 2.45 s", "PRE 20 ms", "MIX 35%" } },
        { "freeze", settings({ { &DecaySettings::freeze, 1.0f } }), hall, false,
            { "RT60 FREEZE", "PRE 20 ms", "MIX 35%" } },
        { "no pre-delay, full mix", settings({ { &DecaySettings::predelay, 0.0f }, { &DecaySettings::mix, 1.0f } }),
            hall, false, { "RT60 2.45 s", "PRE 0 ms", "MIX 100%" } },
        // 12.5 rounds to the even neighbour.
        { "half percent", settings({ { &DecaySettings::mix, 0.125f }, { &DecaySettings::predelay, 500.0f } }), hall,
            false, { "RT60 2.45 s", "PRE 500 ms", "MIX 12%" } },
        { "char default", {}, hall, true, { "LOW 2.45 s", "HIGH 1.69 s" } },
        { "char freeze", settings({ { &DecaySettings::freeze, 1.0f } }), hall, true, { "LOW FREEZE", "HIGH FREEZE" } },
        { "low decay 0", settings({ { &DecaySettings::lowDecay, 0.0f } }), hall, true,
            { "LOW 995 ms", "HIGH 1.69 s" } },
        { "low decay 1", settings({ { &DecaySettings::lowDecay, 1.0f } }), hall, true,
            { "LOW 6.03 s", "HIGH 1.69 s" } },
        { "plate bright cap", settings({ { &DecaySettings::hiDamp, 1.0f }, { &DecaySettings::charB, 1.0f } }), plate,
            true, { "LOW 2.45 s", "HIGH 2.94 s" } },
    };
    // Rows are joined with " | " so that a failure prints the whole readout block in one message.
    for (const auto& c : cases)
        EXPECT_EQ(
            DecayDisplay(plot, c.alg, c.s).readouts(c.charPage).joinIntoString(" | "), c.rows.joinIntoString(" | "))
            << c.what;
}

TEST(GraphicsDecayReadouts, DerivedTimes)
{
    // All defaults, so the decay control is 0.5.
    const DecayDisplay d(plot, hall, {});
    // 2.449 s is sqrt(0.2 × 30), the geometric mean of the end points, which fits a decay time
    // that grows exponentially with the control.
    EXPECT_NEAR(d.decayTime(), 2.449f, 0.0005f);
    EXPECT_NEAR(DecayDisplay(plot, hall, settings({ { &DecaySettings::decay, 0.0f } })).decayTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(DecayDisplay(plot, hall, settings({ { &DecaySettings::decay, 1.0f } })).decayTime(), 30.0f, 1e-4f);
    // The default 20 ms pre-delay comes back in seconds.
    EXPECT_NEAR(d.preDelay(), 0.02f, 1e-7f);

    const auto lowRatio = [](float lowDecay) {
        const DecayDisplay x(plot, hall, settings({ { &DecaySettings::lowDecay, lowDecay } }));
        return x.lowDecayTime() / x.decayTime();
    };
    // The low-band multiplier runs from 0.406 to 2.462 and is exactly 1 at 0.5. The two end values
    // are close to reciprocals (product ≈ 1.000).
    EXPECT_NEAR(lowRatio(0.0f), 0.406f, 0.0005f);
    EXPECT_NEAR(lowRatio(1.0f), 2.462f, 0.0005f);
    EXPECT_FLOAT_EQ(lowRatio(0.5f), 1.0f);
    // A lowDecay of −4 gives the same result as 0, so the control is clamped before use.
    EXPECT_FLOAT_EQ(lowRatio(-4.0f), lowRatio(0.0f));

    // High band: 0.78 hiDamp + 0.22 (Plate also times its brightness), at most 1.2.
    const auto highRatio = [](int alg, float hiDamp, float charB) {
        const DecayDisplay x(
            plot, alg, settings({ { &DecaySettings::hiDamp, hiDamp }, { &DecaySettings::charB, charB } }));
        return x.highDecayTime() / x.decayTime();
    };
    // With hiDamp at 1 the high band matches the main decay; at 0 it keeps the 0.22 floor.
    EXPECT_FLOAT_EQ(highRatio(hall, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(highRatio(hall, 0.0f, 1.0f), 0.22f);
    // Plate's brightness can push the high band past the main time, but only up to 1.2. Dark Plate
    // (charB 0) gives 0.6.
    EXPECT_FLOAT_EQ(highRatio(plate, 1.0f, 1.0f), 1.2f);
    EXPECT_FLOAT_EQ(highRatio(plate, 1.0f, 0.0f), 0.6f);
}

// Readouts are drawn right-aligned in 14-unit rows at the top of the plot.
TEST(GraphicsDecayReadouts, DrawnAtTheTopRight)
{
    // Decay 0 gives the shortest readout strings, which the reference below draws with the same
    // font and colour.
    const DecayDisplay reverb(plot, hall, settings({ { &DecaySettings::decay, 0.0f } }));
    const auto image = draw(reverb, false);
    // A 120 × 42 box at the plot's top-right corner covers the three 14-unit rows.
    const juce::Rectangle<int> box(static_cast<int>(plot.getRight()) - 120, static_cast<int>(plot.getY()), 120, 42);
    // The reference starts as an empty frame of the same size filled with bg, so every non-text
    // pixel should match too.
    juce::Image reference = oqtest::renderWith(image.getWidth(), image.getHeight(), [](juce::Graphics&) {}, bg);
    {
        juce::Graphics g(reference);
        g.setColour(col::screenDim);
        g.setFont(oqui::FontOptions(11.0f, juce::Font::bold));
        const char* rows[] = { "RT60 200 ms", "PRE 20 ms", "MIX 35%" };
        for (int i = 0; i < 3; ++i)
            g.drawText(rows[i], plot.withTrimmedTop(14.0f * static_cast<float>(i)).withHeight(14.0f),
                       juce::Justification::topRight, true);
    }
    // The reference box must actually contain text, so a zero difference below cannot pass just
    // because nothing was drawn.
    EXPECT_GT(gfx::inkPixels(reference, box, bg), 200);
    // The pixels must match exactly, which pins font, size, colour, justification and row spacing.
    EXPECT_EQ(gfx::differingPixels(image, reference, box), 0);

    // On the CHAR page LOW is drawn in amber and HIGH in teal. 200 ms × 0.688 ≈ 137.6 ms, which
    // rounds to HIGH 138 ms.
    const DecayDisplay charPage(plot, hall, settings({ { &DecaySettings::decay, 0.0f } }));
    const auto charImage = draw(charPage, true);
    juce::Image charReference = oqtest::renderWith(image.getWidth(), image.getHeight(), [](juce::Graphics&) {}, bg);
    {
        juce::Graphics g(charReference);
        g.setFont(oqui::FontOptions(11.0f, juce::Font::bold));
        g.setColour(col::amber);
        g.drawText("LOW 200 ms", plot.withHeight(14.0f), juce::Justification::topRight, true);
        g.setColour(col::teal);
        g.drawText("HIGH 138 ms", plot.withTrimmedTop(14.0f).withHeight(14.0f), juce::Justification::topRight, true);
    }
    EXPECT_EQ(charPage.readouts(true)[1], "HIGH 138 ms");
    // The CHAR page has only two rows, so only the top 28 units are compared.
    EXPECT_EQ(gfx::differingPixels(charImage, charReference, box.withHeight(28)), 0);
}

// --- pixels -----------------------------------------------------------------

TEST(GraphicsDecayPixels, TimeGridLines)
{
    // Short decay: the envelope has fallen long before 100 ms.
    const DecayDisplay d(plot, hall,
                         settings({ { &DecaySettings::decay, 0.0f }, { &DecaySettings::mix, 0.5f },
                                    { &DecaySettings::predelay, 0.0f } }));
    // Decay 0 and no pre-delay keep the envelope and its fill off the grid line pixels sampled at
    // level 0.75.
    const auto image = draw(d, false);
    oqtest::savePng(image, "graphics_decay_grid");
    // Line colour: screenDim at alpha 0.18 over the background.
    const auto line = gfx::hex(gfx::over(bg, col::screenDim.withAlpha(0.18f)));
    // 0.18 × 255 = 45.9 rounds to the byte 46. Asserting both give the same hex makes the exact
    // pixel comparisons below meaningful.
    ASSERT_EQ(line, gfx::hex(gfx::over(bg, col::screenDim.withAlpha(static_cast<juce::uint8>(46)))));
    // 100 units below the plot's top, on a 400-unit plot, is level 0.75.
    const int y = static_cast<int>(plot.getY()) + 100; // level 0.75
    for (const auto& [t, ratio] : { std::pair { 0.1, 0.2855 }, { 1.0, 0.5668 }, { 10.0, 0.8597 } }) {
        // The time axis is log1p(t / 12 ms) scaled so that 30 s reaches the right edge. For 1 s:
        // log1p(83.3) ≈ 4.434 and log1p(2500) ≈ 7.824, giving 0.5668.
        const double exact = std::log1p(t / 0.012) / std::log1p(30.0 / 0.012);
        EXPECT_NEAR(exact, ratio, 0.00005);
        // For example, 0.1 s lands at 10 + 285.5, which truncates to column 295.
        const int x = static_cast<int>(plot.getX() + 1000.0 * exact);
        EXPECT_EQ(gfx::at(image, x, y), line) << t;
        // The columns on both sides are background, so the line is one pixel wide.
        EXPECT_EQ(gfx::at(image, x - 1, y), gfx::hex(bg.getPixelARGB())) << t;
        EXPECT_EQ(gfx::at(image, x + 1, y), gfx::hex(bg.getPixelARGB())) << t;
        // The line runs the full height of the plot and no further.
        EXPECT_EQ(gfx::at(image, x, static_cast<int>(plot.getY())), line);
        // The row just above the plot is untouched, so the line stops at the plot's top.
        EXPECT_EQ(gfx::at(image, x, static_cast<int>(plot.getY()) - 1), gfx::hex(bg.getPixelARGB()));
        // Its label starts just right of it, in the bottom 12 units.
        const juce::Rectangle<int> label(x + 2, static_cast<int>(plot.getBottom()) - 12, 40, 12);
        // Some ink must appear in the 40 × 12 label box beside each line.
        EXPECT_GT(gfx::inkPixels(image, label, bg), 10) << t;
    }
}

TEST(GraphicsDecayPixels, DrySpike)
{
    // The dry spike is drawn in screenInk at alpha 0.85.
    const auto spike = gfx::hex(gfx::over(bg, col::screenInk.withAlpha(0.85f)));
    const auto empty = gfx::hex(bg.getPixelARGB());
    struct Case {
        float mix, killDry, dry;
    };
    // The expected dry heights fit 0.95 × min(1, 2(1 − mix)): 0.95 up to mix 0.5, 0.475 at 0.75
    // and 0 at full mix. killDry removes the spike whatever the mix.
    for (const auto& c : { Case { 0.5f, 0.0f, 0.95f }, Case { 0.0f, 0.0f, 0.95f }, Case { 0.75f, 0.0f, 0.475f },
                           Case { 1.0f, 0.0f, 0.0f }, Case { 0.5f, 1.0f, 0.0f } }) {
        const DecayDisplay d(plot, hall,
                             settings({ { &DecaySettings::mix, c.mix }, { &DecaySettings::killDry, c.killDry },
                                        { &DecaySettings::predelay, 100.0f } }));
        const auto image = draw(d, false);
        // Level maps linearly onto the 400-unit height; dry 0.95 gives a top at 410 − 380 = 30.
        const float top = plot.getBottom() - 400.0f * c.dry;
        // The spike covers columns 10 to 12, starting at the plot's left edge.
        for (int x = 10; x <= 12; ++x) {
            if (c.dry > 0.0f) {
                EXPECT_EQ(gfx::at(image, x, top + 1.0f), spike) << c.mix << " " << x;
                EXPECT_EQ(gfx::at(image, x, plot.getBottom() - 1.0f), spike) << c.mix << " " << x;
            }
            // Two units above the spike's top is empty, so the spike is no taller than the dry
            // level.
            EXPECT_EQ(gfx::at(image, x, top - 2.0f), empty) << c.mix << " " << x;
        }
        // Column 13 stays empty, so the spike is exactly three columns wide.
        EXPECT_EQ(gfx::at(image, 13, plot.getBottom() - 30.0f), empty);
    }
}

TEST(GraphicsDecayPixels, MainEnvelopeOutlineAndFill)
{
    // Halo frozen: a flat envelope at wet * 0.88 once risen.
    const DecayDisplay d(plot, halo,
                         settings({ { &DecaySettings::freeze, 1.0f }, { &DecaySettings::mix, 0.5f },
                                    { &DecaySettings::predelay, 0.0f } }));
    // The wet level is 1 at mix 0.5, so the frozen curve sits flat at 0.88.
    const auto image = draw(d, false);
    oqtest::savePng(image, "graphics_decay_frozen_halo");
    const float yCurve = d.levelToY(0.88f);
    for (float t : { 0.3f, 3.0f, 20.0f }) {
        // The shift of 3 units moves the sample column clear of the Halo dots drawn near the
        // curve.
        const int x = static_cast<int>(d.timeToX(t)) + 3; // clear of the Halo dots
        // The teal centroid searches the whole column except the bottom 20 rows, which hold the
        // grid labels.
        const auto centre = gfx::centroidY(image, x, 0, image.getHeight() - 20, gfx::near(col::teal, 60));
        ASSERT_TRUE(centre.has_value()) << t;
        EXPECT_NEAR(*centre, yCurve, 0.6f) << t;
        // Under the curve the fill fades from alpha 128 at the top of the plot to 10 at the bottom.
        for (float level : { 0.2f, 0.5f, 0.8f }) {
            const float y = d.levelToY(level);
            // Fill alpha falls linearly from 0.5 (byte 128) at the plot's top to 0.04 (byte 10) at
            // its bottom. It is evaluated at the pixel centre y + 0.5.
            const float alpha = 0.5f + (0.04f - 0.5f) * (y + 0.5f - plot.getY()) / plot.getHeight();
            EXPECT_LE(gfx::distance(oqtest::rawPixel(image, x, static_cast<int>(y)),
                                    gfx::over(bg, col::teal.withAlpha(alpha))),
                      2)
                << t << " " << level;
        }
        // Four units above the curve is background, so the outline stays thin and nothing fills
        // above it.
        EXPECT_EQ(gfx::at(image, x, yCurve - 4.0f), gfx::hex(bg.getPixelARGB())) << t;
    }
}

TEST(GraphicsDecayPixels, CharCurvesFollowTheirBandTimes)
{
    // lowDecay 1 and hiDamp 0 pull the two band times far apart, so their curves separate clearly.
    const DecayDisplay d(plot, halo,
                         settings({ { &DecaySettings::predelay, 0.0f }, { &DecaySettings::lowDecay, 1.0f },
                                    { &DecaySettings::hiDamp, 0.0f } }));
    const auto image = draw(d, true);
    oqtest::savePng(image, "graphics_decay_char_bands");
    // The high band falls 60 dB at HighT, the low band at LowT: a third of
    // the way there each is at 0.1 of its start.
    struct Band {
        float Td;
        juce::Colour colour;
    };
    for (const auto& band : { Band { d.highDecayTime(), col::teal }, Band { d.lowDecayTime(), col::amber } }) {
        // A third of each band's decay time puts the plain envelope at 10^−1 (−20 dB), well clear
        // of both edges.
        const float t = band.Td / 3.0f;
        const int x = static_cast<int>(d.timeToX(t));
        // The search skips the top 30 units, where the readouts sit, and the bottom 4.
        const auto centre = gfx::centroidY(image, x, static_cast<int>(plot.getY()) + 30,
                                           static_cast<int>(plot.getBottom()) - 4, gfx::near(band.colour, 60));
        ASSERT_TRUE(centre.has_value());
        // Each band curve is drawn at 0.88 times the plain envelope with its own decay time, and
        // must lie within a unit of that.
        EXPECT_NEAR(*centre, d.levelToY(0.88f * d.envelopeAt(t, band.Td)), 1.0f);
    }
    EXPECT_NEAR(d.envelopeAt(d.highDecayTime() / 3.0f, d.highDecayTime()), 0.1f, 0.001f);
}

TEST(GraphicsDecayPixels, EchoRepeats)
{
    // Decay 0 keeps the main envelope low, so the echo marks stand alone.
    const auto echoAt = [](float predelay, float echo) {
        return DecayDisplay(plot, hall,
                            settings({ { &DecaySettings::decay, 0.0f }, { &DecaySettings::mix, 0.5f },
                                       { &DecaySettings::predelay, predelay }, { &DecaySettings::echo, echo } }));
    };
    // Echo marks are amber at alpha 0.8.
    const auto amber = gfx::hex(gfx::over(bg, col::amber.withAlpha(0.8f)));
    const auto empty = gfx::hex(bg.getPixelARGB());

    // Eight repeats from twice the pre-delay on, each echo times the last.
    const DecayDisplay d = echoAt(300.0f, 0.9f);
    const auto image = draw(d, false);
    oqtest::savePng(image, "graphics_decay_echo");
    // The first repeat sits at level 0.6. Each later one is 0.9 times the previous: 0.6, 0.54,
    // 0.486 and so on.
    float v = 0.6f;
    // With a 300 ms pre-delay the repeats fall at 0.6 s, 0.9 s and onward, up to 2.7 s for m = 9.
    for (int m = 2; m <= 9; ++m) {
        const float x = d.timeToX(0.3f * static_cast<float>(m));
        // Two units below each repeat's level is amber and two above is empty, which places the
        // top of each mark.
        EXPECT_EQ(gfx::at(image, x, d.levelToY(v) + 2.0f), amber) << m;
        EXPECT_EQ(gfx::at(image, x, d.levelToY(v) - 2.0f), empty) << m;
        v *= 0.9f;
    }
    // Nothing at m = 10 confirms that the repeats stop after eight.
    EXPECT_EQ(gfx::at(image, d.timeToX(0.3f * 10.0f), d.levelToY(0.05f)), empty);

    // No repeats without pre-delay (or at 1 ms), or with echo at 1% or less.
    for (const auto& [predelay, echo] : { std::pair { 0.0f, 0.9f }, { 1.0f, 0.9f }, { 300.0f, 0.01f } }) {
        const auto quiet = draw(echoAt(predelay, echo), false);
        for (int m = 2; m <= 9; ++m) {
            // A display built with the same values gives the same time and level mapping as the
            // one drawn.
            const DecayDisplay probe = echoAt(predelay, echo);
            EXPECT_EQ(gfx::at(quiet, probe.timeToX(0.3f * static_cast<float>(m)), probe.levelToY(0.3f)), empty)
                << predelay << " " << echo << " " << m;
        }
    }
}

// Runs of bright (reflection-coloured) pixels along one row.
int brightRuns(const juce::Image& image, int y, int x0, int x1)
{
    int runs = 0;
    bool inside = false;
    for (int x = x0; x < x1; ++x) {
        const bool bright = oqtest::rawPixel(image, x, y).getRed() > 110;
        runs += bright && !inside;
        inside = bright;
    }
    return runs;
}

TEST(GraphicsDecayPixels, EarlyReflectionCount)
{
    // Mix 0: the envelope lies flat on the bottom edge and every reflection
    // is 0.02 high; size 1 spreads them so that none overlap.
    const juce::Rectangle<float> wide(10.0f, 10.0f, 2000.0f, 1000.0f);
    struct Case {
        int alg;
        float charB;
        int lines;
    };
    // Room's count grows with charB (4, 7, 10, which fits 4 + 6 charB). Hall and Plate draw 6 in
    // these cases.
    for (const auto& c : { Case { room, 0.0f, 4 }, Case { room, 0.5f, 7 }, Case { room, 1.0f, 10 },
                           Case { hall, 1.0f, 6 }, Case { plate, 0.0f, 6 } }) {
        const DecayDisplay d(wide, c.alg,
                             settings({ { &DecaySettings::mix, 0.0f }, { &DecaySettings::size, 1.0f },
                                        { &DecaySettings::predelay, 0.0f }, { &DecaySettings::charB, c.charB } }));
        EXPECT_EQ(d.reflectionCount(), c.lines);
        const auto image = draw(d, false, wide);
        // 16 units above the bottom is inside every 0.02-high (20-unit) reflection line.
        const int y = static_cast<int>(wide.getBottom()) - 16;
        // Starting at x = 16 skips the dry spike in the first columns.
        EXPECT_EQ(brightRuns(image, y, 16, 1000), c.lines) << c.alg << " " << c.charB;
        // 0.02 high: nothing 21 units up.
        EXPECT_EQ(brightRuns(image, static_cast<int>(wide.getBottom()) - 22, 16, 1000), 0);
        if (c.alg == room && c.charB == 1.0f)
            oqtest::savePng(image, "graphics_decay_room_reflections");
    }
}

TEST(GraphicsDecayPixels, EarlyReflectionHeightsFallWithTheirIndex)
{
    // Hall at mix 0.5: erLevel = (0.6 charA + 0.25) * 0.88, line k reaches
    // (1 - k / 8) * erLevel + 0.02 over the envelope's fill.
    const juce::Rectangle<float> wide(10.0f, 10.0f, 2000.0f, 1000.0f);
    const DecayDisplay d(wide, hall,
                         settings({ { &DecaySettings::mix, 0.5f }, { &DecaySettings::size, 1.0f },
                                    { &DecaySettings::predelay, 0.0f }, { &DecaySettings::charA, 0.5f } }));
    const auto image = draw(d, false, wide);
    oqtest::savePng(image, "graphics_decay_hall_reflections");
    // (0.6 × 0.5 + 0.25) × 0.88 = 0.484.
    const float erLevel = (0.6f * 0.5f + 0.25f) * 0.88f;
    for (int k = 0; k < 6; ++k) {
        const float t = static_cast<float>(k + 1) * 0.02f * (1.0f + 0.25f * std::sin(2.3f * static_cast<float>(k)));
        const int x = static_cast<int>(d.timeToX(t));
        // Climbs upward from inside the line while pixels stay bright, ending at the line's top
        // row.
        int top = static_cast<int>(wide.getBottom()) - 16;
        while (oqtest::rawPixel(image, x, top - 1).getRed() > 110)
            --top;
        EXPECT_NEAR(static_cast<float>(top), d.levelToY((1.0f - static_cast<float>(k) / 8.0f) * erLevel + 0.02f), 1.5f)
            << k;
    }
}

// Marks drawn on top of the envelope: the pixels where a with the marks
// differs from b without them.
void expectDiscsAt(const juce::Image& with, const juce::Image& without, const std::vector<juce::Point<float>>& centres,
                   float diameter, juce::Colour colour)
{
    // Every disc centre carries the mark's colour over what lay beneath,
    // unless another disc overlaps it.
    for (size_t i = 0; i < centres.size(); ++i) {
        // A centre counts as alone only if every other centre is more than a diameter plus one
        // unit away. Overlapping discs would stack their colour.
        bool alone = true;
        for (size_t j = 0; j < centres.size(); ++j)
            alone = alone && (i == j || centres[i].getDistanceFrom(centres[j]) > diameter + 1.0f);
        if (!alone)
            continue;
        // Truncation picks the pixel that contains the centre.
        const int x = static_cast<int>(centres[i].x), y = static_cast<int>(centres[i].y);
        // The centre pixel must be exactly the mark colour composited over the pixel without
        // marks.
        EXPECT_EQ(gfx::at(with, x, y), gfx::hex(gfx::over(oqtest::rawPixel(without, x, y), colour))) << i;
    }
    // Nothing else changed.
    int stray = 0;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x) {
            // Unchanged pixels are skipped, so only pixels that the marks changed are checked.
            if (gfx::distance(oqtest::rawPixel(with, x, y), oqtest::rawPixel(without, x, y)) == 0)
                continue;
            bool near = false;
            for (const auto& c : centres)
                near = near || c.getDistanceFrom({ static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f })
                                   <= diameter / 2.0f + 1.0f;
            stray += !near;
        }
    EXPECT_EQ(stray, 0);
}

// The grain count follows charB: 40 at 1, 6 at 0 and 23 at 0.5, which fits 6 + 34 charB.
TEST(GraphicsDecayPixels, DustGrains)
{
    struct Case {
        bool charPage;
        float charB;
        int grains;
    };
    for (const auto& c : { Case { false, 1.0f, 40 }, Case { false, 0.0f, 6 }, Case { true, 1.0f, 40 },
                           Case { true, 0.5f, 23 } }) {
        const DecaySettings s = settings({ { &DecaySettings::freeze, 1.0f }, { &DecaySettings::mix, 0.5f },
                                           { &DecaySettings::charA, 1.0f }, { &DecaySettings::charB, c.charB } });
        const DecayDisplay dustDisplay(plot, dust, s);
        // An index outside 0..8 draws the same plain envelope without grains.
        const DecayDisplay plain(plot, 10, s);
        const auto with = draw(dustDisplay, c.charPage);
        const auto without = draw(plain, c.charPage);
        if (c.charB == 1.0f)
            oqtest::savePng(with, c.charPage ? "graphics_decay_dust_char" : "graphics_decay_dust_reverb");

        ASSERT_EQ(dustDisplay.grainCount(), c.grains);
        // On the CHAR page the grains follow the high band's decay time; on the REVERB page they
        // follow the main one.
        const float Td = c.charPage ? dustDisplay.highDecayTime() : dustDisplay.decayTime();
        const float factor = 0.88f; // wet is 1 at mix 0.5
        std::vector<juce::Point<float>> centres;
        for (int i = 0; i < c.grains; ++i) {
            // Each grain takes two hash values, with seeds 7 and 3, for its time and its height.
            const float u1 = oqui::noiseHash(i, 7), u2 = oqui::noiseHash(i, 3);
            // Times start 40 ms in and spread over up to 1.2 Td, capped at 30 s. Squaring u1
            // bunches the grains toward early times.
            const float t = 0.02f + 0.02f + std::min(1.2f * Td, 30.0f) * u1 * u1;
            // The envelope is read 20 ms before the grain's own time. The height is that value
            // times 0.88 times a hashed fraction.
            const float v = dustDisplay.envelopeAt(t - 0.02f, Td) * factor * u2;
            centres.push_back({ dustDisplay.timeToX(t), dustDisplay.levelToY(v) });
        }
        // Grains are 7-unit discs: amber at 0.75 on the REVERB page, ink at 0.7 on the CHAR page.
        expectDiscsAt(with, without, centres, 7.0f,
                      c.charPage ? col::screenInk.withAlpha(0.7f) : col::amber.withAlpha(0.75f));
    }
    // The first two grains.
    EXPECT_NEAR(oqui::noiseHash(0, 7), 0.800985f, 1e-6f);
    EXPECT_NEAR(oqui::noiseHash(0, 3), 0.407256f, 1e-6f);
    EXPECT_NEAR(oqui::noiseHash(1, 7), 0.021686f, 1e-6f);
    EXPECT_NEAR(oqui::noiseHash(1, 3), 0.912855f, 1e-6f);
}

TEST(GraphicsDecayPixels, HaloDots)
{
    // Decay 1 gives a 30 s decay time, so every dot lies where the envelope is still well above
    // the bottom.
    const DecaySettings s = settings({ { &DecaySettings::mix, 0.5f }, { &DecaySettings::charA, 1.0f },
                                       { &DecaySettings::charB, 0.5f }, { &DecaySettings::decay, 1.0f } });
    const DecayDisplay haloDisplay(plot, halo, s);
    const DecayDisplay plain(plot, 10, s);
    const auto with = draw(haloDisplay, false);
    oqtest::savePng(with, "graphics_decay_halo");
    std::vector<juce::Point<float>> centres;
    // Each dot's time is 1.9 times the previous one, starting at 150 ms, for seven dots.
    const float after[] = { 0.15f, 0.285f, 0.5415f, 1.02885f, 1.954815f, 3.7141485f, 7.0568822f };
    for (int j = 0; j < 7; ++j) {
        // The dot's x is 20 ms past the time at which the envelope is read.
        const float t = 0.02f + after[j];
        const float v
            = haloDisplay.envelopeAt(after[j], haloDisplay.decayTime()) * 0.88f + 0.05f * static_cast<float>(j);
        centres.push_back({ haloDisplay.timeToX(t), haloDisplay.levelToY(v) });
    }
    // Halo dots are 5-unit amber discs at alpha 0.9.
    expectDiscsAt(with, draw(plain, false), centres, 5.0f, col::amber.withAlpha(0.9f));
}

TEST(GraphicsDecayPixels, GateThresholdDashes)
{
    // 425 high: the threshold at 0.42 lies on a pixel centre, so the 1.2
    // line covers that row fully.
    const juce::Rectangle<float> area(10.0f, 10.0f, 1000.0f, 425.0f);
    const DecayDisplay d(area, gate, settings({ { &DecaySettings::charA, 0.0f }, { &DecaySettings::charB, 0.5f } }));
    const auto image = draw(d, true, area);
    oqtest::savePng(image, "graphics_decay_gate");
    // 425 × 0.42 = 178.5, so y = 435 − 178.5 = 256.5 truncates to row 256, whose centre is exactly
    // the threshold.
    const int y = static_cast<int>(area.getBottom() - 425.0f * 0.42f);
    const auto dash = gfx::hex(gfx::over(bg, col::coral.withAlpha(0.8f)));
    const auto empty = gfx::hex(bg.getPixelARGB());
    // Right of 1 s the envelopes lie on the bottom edge; skip the 10 s line.
    const int grid10 = static_cast<int>(d.timeToX(10.0f));
    int checked = 0;
    // Dashes repeat every 8 units from the plot's left edge: 4 units of coral, then 4 empty. Here
    // they are checked from x = 610 to 1002.
    for (int j = 75; j < 125; ++j) {
        const int x = 10 + 8 * j;
        // Skipping dashes within 9 units of the grid line avoids its pixels.
        if (std::abs(x - grid10) < 9)
            continue;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(gfx::at(image, x + k, y), dash) << x + k;
        for (int k = 4; k < 8; ++k)
            EXPECT_EQ(gfx::at(image, x + k, y), empty) << x + k;
        ++checked;
    }
    // At least 40 of the 50 dash periods must be checked, so the skip cannot empty the test.
    EXPECT_GT(checked, 40);
    // The last dash starts below plot.right.
    EXPECT_EQ(gfx::at(image, 10 + 8 * 124 + 3, y), dash);
    // Column 1010 lies outside the plot, so the dashes are clipped to the plot.
    EXPECT_EQ(gfx::at(image, 1010, y), empty);

    // Other algorithms draw no threshold.
    const auto hallImage = draw(DecayDisplay(area, hall, settings({ { &DecaySettings::charB, 0.5f } })), true, area);
    // Hall with the same charB leaves the threshold row empty at a column where a Gate dash would
    // be.
    EXPECT_EQ(gfx::at(hallImage, 10 + 8 * 100 + 1, y), empty);
}

} // namespace
