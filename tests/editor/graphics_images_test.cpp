// Lattice noise and the two computed panel images.
#include "editor/images.h"
#include "editor/noise.h"
#include "graphics_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(GraphicsNoise, HashValues)
{
    struct Case {
        int ix, iy;
        float expected;
    };
    // Reference values from the hash done in exact 32-bit arithmetic.
    const Case cases[] = {
        { 0, 7, 0.80098486f },  { 0, 3, 0.40725634f },  { 1, 7, 0.021686139f }, { 1, 3, 0.91285509f },
        { 0, 0, 0.0f },         { -1, 0, 0.36757645f }, { -1, -1, 0.58099282f }, { 5, -3, 0.75916868f },
        { 123, 456, 0.45694366f },
        // The extremes wrap instead of overflowing.
        { INT_MIN, INT_MAX, 0.96273994f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(oqui::noiseHash(c.ix, c.iy), c.expected) << c.ix << ", " << c.iy;
}

TEST(GraphicsNoise, HashStaysInUnitRange)
{
    for (int iy = -300; iy < 300; iy += 7)
        for (int ix = -3000; ix < 3000; ix += 13) {
            const float v = oqui::noiseHash(ix, iy);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
}

TEST(GraphicsNoise, ValueNoise)
{
    // On the lattice it is the hash itself.
    EXPECT_EQ(oqui::valueNoise(0.0f, 7.0f), oqui::noiseHash(0, 7));
    EXPECT_EQ(oqui::valueNoise(-1.0f, -1.0f), oqui::noiseHash(-1, -1));
    EXPECT_FLOAT_EQ(oqui::valueNoise(3.0f, 4.0f), 0.99257702f);
    // Halfway between four corners: their mean.
    EXPECT_FLOAT_EQ(oqui::valueNoise(0.5f, 0.5f),
                    (oqui::noiseHash(0, 0) + oqui::noiseHash(1, 0) + oqui::noiseHash(0, 1) + oqui::noiseHash(1, 1))
                        / 4.0f);
    EXPECT_FLOAT_EQ(oqui::valueNoise(0.5f, 0.5f), 0.42601210f);
    // Negative coordinates take the floor, not the truncation.
    EXPECT_FLOAT_EQ(oqui::valueNoise(-0.5f, 0.0f), 0.18378823f);
    EXPECT_FLOAT_EQ(oqui::valueNoise(-0.25f, 2.0f), 0.31936097f);
    EXPECT_FLOAT_EQ(oqui::valueNoise(2.75f, -1.5f), 0.49121755f);
}

TEST(GraphicsNoise, ValueNoiseIsContinuousAcrossCells)
{
    for (float x = -3.0f; x <= 3.0f; x += 1.0f) {
        EXPECT_NEAR(oqui::valueNoise(x - 1e-4f, 0.3f), oqui::valueNoise(x, 0.3f), 1e-3f) << x;
        EXPECT_NEAR(oqui::valueNoise(0.3f, x - 1e-4f), oqui::valueNoise(0.3f, x), 1e-3f) << x;
    }
}

TEST(GraphicsImages, FbmSmoothstepAndMix)
{
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(oqui::fbm(0.0f, 0.0f, k), 0.0f) << k;
    EXPECT_NEAR(oqui::fbm(7.0f, 1.0f, 4), 0.509f, 0.0005f);
    EXPECT_NEAR(oqui::fbm(3.0f, 9.0f, 4), 0.502f, 0.0005f);
    EXPECT_FLOAT_EQ(oqui::fbm(7.0f, 1.0f, 4), 0.50889421f);
    EXPECT_FLOAT_EQ(oqui::fbm(3.0f, 9.0f, 4), 0.50164038f);
    // k octaves stay below 1 - 2^-k.
    for (float x = 0.1f; x < 20.0f; x += 0.37f)
        ASSERT_LT(oqui::fbm(x, 0.7f * x, 3), 0.875f);

    EXPECT_EQ(oqui::smoothstep(0.5f, 0.72f, 0.4f), 0.0f);
    EXPECT_EQ(oqui::smoothstep(0.5f, 0.72f, 0.8f), 1.0f);
    EXPECT_FLOAT_EQ(oqui::smoothstep(0.5f, 0.72f, 0.61f), 0.5f);
    // Edges in falling order give a falling step.
    EXPECT_EQ(oqui::smoothstep(0.1f, -0.1f, -0.2f), 1.0f);
    EXPECT_EQ(oqui::smoothstep(0.1f, -0.1f, 0.2f), 0.0f);
    // The single-precision span 0.3 - (-0.02) = 0.32000002.
    const float t = (0.14f - (-0.02f)) / (0.3f - (-0.02f));
    EXPECT_EQ(oqui::smoothstep(-0.02f, 0.3f, 0.14f), t * t * (3.0f - 2.0f * t));

    const juce::Colour a(0xffcfc8bf), b(0xff9a8a86);
    EXPECT_EQ(oqui::mixColour(a, b, 0.0f), a);
    EXPECT_EQ(oqui::mixColour(a, b, -3.0f), a);
    EXPECT_EQ(oqui::mixColour(a, b, 1.0f), b);
    EXPECT_EQ(oqui::mixColour(a, b, 7.0f), b);
    EXPECT_EQ(oqui::mixColour(a, b, 0.5f), a.interpolatedWith(b, 0.5f));
}

TEST(GraphicsImages, PlanetPixelCountsAndRim)
{
    const juce::Image planet = oqui::makePlanet();
    oqtest::savePng(planet, "graphics_planet");
    ASSERT_EQ(planet.getWidth(), 120);
    ASSERT_EQ(planet.getHeight(), 120);
    EXPECT_EQ(planet.getFormat(), juce::Image::ARGB);

    int nonZero = 0, opaque = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const auto a = oqtest::rawPixel(planet, x, y).getAlpha();
            nonZero += a > 0;
            opaque += a == 255;
        }
    EXPECT_EQ(nonZero, 11096);
    EXPECT_EQ(opaque, 10732);

    for (const auto& [x, y] : { std::pair { 0, 0 }, { 119, 0 }, { 0, 119 }, { 119, 119 } })
        EXPECT_EQ(gfx::at(planet, x, y), "00000000");

    // Along the middle column and row: 0 at the edge pixel, 254 next, then opaque.
    EXPECT_EQ(oqtest::rawPixel(planet, 60, 0).getAlpha(), 0);
    EXPECT_EQ(oqtest::rawPixel(planet, 60, 1).getAlpha(), 254);
    EXPECT_EQ(oqtest::rawPixel(planet, 0, 60).getAlpha(), 0);
    EXPECT_EQ(oqtest::rawPixel(planet, 1, 60).getAlpha(), 254);
    for (int i = 2; i <= 59; ++i) {
        EXPECT_EQ(oqtest::rawPixel(planet, 60, i).getAlpha(), 255) << i;
        EXPECT_EQ(oqtest::rawPixel(planet, i, 60).getAlpha(), 255) << i;
    }
}

TEST(GraphicsImages, PlanetSamplePixels)
{
    // Reference pixels from the same recipe evaluated independently with
    // JUCE's colour arithmetic (8-bit tween, HSB brightness) spelled out.
    struct Case {
        int x, y;
        const char* argb; // premultiplied, as stored
    };
    const Case cases[] = {
        { 60, 60, "ffded7ca" }, // centre: the pale plain
        { 30, 30, "ffb3a29b" }, // upper left, lit
        { 90, 90, "ff4d4946" }, // lower right, in shade
        { 35, 80, "ff6f3327" }, // the red land
        { 80, 40, "ffbeb3ad" },
        { 20, 60, "ff72291d" },
        { 100, 70, "ff67625c" },
        { 60, 1, "fe736e6a" },  // the rim: alpha 254
    };
    const juce::Image planet = oqui::makePlanet();
    for (const auto& c : cases)
        EXPECT_EQ(gfx::at(planet, c.x, c.y), c.argb) << c.x << ", " << c.y;
}

TEST(GraphicsImages, PlanetIsLitFromTheUpperLeft)
{
    const juce::Image planet = oqui::makePlanet();
    // Stored premultiplied: a rim pixel's colour never exceeds its alpha.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const auto p = oqtest::rawPixel(planet, x, y);
            ASSERT_LE(std::max({ p.getRed(), p.getGreen(), p.getBlue() }), p.getAlpha()) << x << ", " << y;
        }
    // The light falls from the upper left and the front: the lower right
    // limb is much darker than the lit side.
    const auto brightness = [&planet](int x0, int y0) {
        float sum = 0.0f;
        for (int y = y0; y < y0 + 6; ++y)
            for (int x = x0; x < x0 + 6; ++x)
                sum += planet.getPixelAt(x, y).getBrightness();
        return sum / 36.0f;
    };
    EXPECT_GT(brightness(35, 35), 2.0f * brightness(90, 90));
    // Two renders are identical.
    const juce::Image again = oqui::makePlanet();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(gfx::at(planet, x, y), gfx::at(again, x, y));
}

TEST(GraphicsImages, GrainCountsAndFirstPixels)
{
    const juce::Image grain = oqui::makeGrain(1100, 790);
    ASSERT_EQ(grain.getWidth(), 1100);
    ASSERT_EQ(grain.getHeight(), 790);
    EXPECT_EQ(grain.getFormat(), juce::Image::ARGB);

    // The generator's outcomes, tallied independently of the image. Black
    // specks just above the threshold round to alpha byte 0 and so are
    // stored as transparent pixels.
    int black = 0, white = 0, untouched = 0, invisibleBlack = 0, mismatches = 0;
    std::uint64_t state = 42;
    for (int y = 0; y < 790; ++y)
        for (int x = 0; x < 1100; ++x) {
            state = (state * 25214903917ull + 11u) % (std::uint64_t { 1 } << 48);
            const float r = std::min(static_cast<float>(static_cast<std::uint32_t>(state >> 16)) / 4294967296.0f,
                                     0.9999999f);
            std::string expected = "00000000";
            if (r > 0.85f) {
                ++black;
                const auto alpha = juce::Colours::black.withAlpha((r - 0.85f) * 0.6f).getAlpha();
                invisibleBlack += alpha == 0;
                expected = gfx::hex(juce::PixelARGB(alpha, 0, 0, 0));
            } else if (r < 0.04f) {
                ++white;
                expected = "0b0b0b0b";
            } else {
                ++untouched;
            }
            mismatches += gfx::at(grain, x, y) != expected;
        }
    EXPECT_EQ(black, 130008);
    EXPECT_EQ(white, 34827);
    EXPECT_EQ(untouched, 704165);
    EXPECT_EQ(invisibleBlack, 2771);
    EXPECT_EQ(mismatches, 0);

    EXPECT_EQ(gfx::at(grain, 0, 0), "0b0b0b0b"); // white at alpha byte 11
    EXPECT_EQ(gfx::at(grain, 1, 0), "00000000");
    EXPECT_EQ(gfx::at(grain, 2, 0), "0b000000"); // black at alpha byte 11
    EXPECT_EQ(gfx::at(grain, 8, 0), "14000000"); // black at alpha byte 20
    // The darkest speck: r just below 1 gives (0.15 * 0.6) -> byte 23.
    int darkest = 0;
    for (int y = 0; y < 790; ++y)
        for (int x = 0; x < 1100; ++x)
            darkest = std::max(darkest, static_cast<int>(oqtest::rawPixel(grain, x, y).getAlpha()));
    EXPECT_EQ(darkest, 23);
}

TEST(GraphicsImages, GrainDependsOnlyOnItsSize)
{
    const juce::Image wide = oqui::makeGrain(1100, 2);
    const juce::Image narrow = oqui::makeGrain(300, 3);
    // The first row matches up to the shorter width; the next rows do not
    // line up, because every pixel takes one generator step.
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(gfx::at(wide, x, 0), gfx::at(narrow, x, 0)) << x;
    int same = 0;
    for (int x = 0; x < 300; ++x)
        same += gfx::at(wide, x, 1) == gfx::at(narrow, x, 1);
    EXPECT_LT(same, 280);

    EXPECT_FALSE(oqui::makeGrain(0, 790).isValid());
    EXPECT_FALSE(oqui::makeGrain(1100, -1).isValid());
}

} // namespace
