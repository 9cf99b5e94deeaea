/*
 * Computes the logo's planet and the front plate's grain pixel by pixel from fixed inputs and a
 * fixed seed, so both images repeat exactly. makePlanet maps each pixel of a disc to a sphere
 * point and asks planetSurface for its colour. planetSurface stacks fbm noise layers, blends them
 * with mixColour and shapes their edges with smoothstep.
 */
#include "editor/images.h"

#include "editor/noise.h"

#include <cmath>
#include <cstdint>

namespace oqui {

float fbm(float x, float y, int octaves) noexcept
{
    float sum = 0.0f;
    float frequency = 1.0f;
    float amplitude = 0.5f;
    // Each octave multiplies the frequency by 2.03 and halves the amplitude, so the weights sum to
    // 1 - 2^-k. Zero or fewer octaves return 0.
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x * frequency, y * frequency);
        frequency *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum;
}

float smoothstep(float e0, float e1, float x) noexcept
{
    // For a falling step such as smoothstep(0.4, -0.5, x), x = -0.05 gives t = 0.5 and a result of
    // 0.5, while any x at or above 0.4 gives 0.
    const float t = juce::jlimit(0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

juce::Colour mixColour(juce::Colour a, juce::Colour b, float t) noexcept
{
    return a.interpolatedWith(b, juce::jlimit(0.0f, 1.0f, t));
}

namespace {

// The planet's surface: pale land with light and dark patches, white
// cloud, seas, a red land mass and a pale plain, each light to dark.
namespace surface {
constexpr juce::uint32 land = 0xffcfc8bf, landDark = 0xff9a8a86;
constexpr juce::uint32 cloud = 0xfff0efec;
constexpr juce::uint32 sea = 0xff6f9ad0, seaDeep = 0xff3d5a94;
constexpr juce::uint32 red = 0xff9a4130, redDark = 0xff5c2017;
constexpr juce::uint32 plain = 0xfff3ecdf, plainDark = 0xffcfc5b8;
} // namespace surface

// Surface colour of the planet at the sphere point over (nx, ny), before the
// rim's alpha; z is the sphere's height there.
juce::Colour planetSurface(float nx, float ny, float z)
{
    // asin turns the disc's flat offsets into angles, so the patterns bunch up towards the rim as
    // on a globe.
    const float u = std::asin(juce::jlimit(-1.0f, 1.0f, nx)) * 0.9f;
    const float v = std::asin(juce::jlimit(-1.0f, 1.0f, ny)) * 0.9f;

    const float wu = u + (fbm(2.6f * u + 7.0f, 2.6f * v + 1.0f, 4) - 0.5f) * 0.22f;
    const float wv = v + (fbm(2.6f * u + 3.0f, 2.6f * v + 9.0f, 4) - 0.5f) * 0.22f;
    const float m = fbm(3.2f * u + 11.0f, 3.2f * v + 5.0f, 5);
    const float n = fbm(9.0f * u + 3.0f, 9.0f * v + 17.0f, 4);
    const float s = fbm(5.0f * u + 21.0f, 5.0f * v + 2.0f, 4);

    juce::Colour c = mixColour(juce::Colour(surface::land), juce::Colour(surface::landDark), m * 0.7f);
    c = mixColour(c, juce::Colour(surface::cloud), 0.7f * smoothstep(0.5f, 0.72f, n));

    // Blue seas, mostly in the upper part and more so towards the left.
    const juce::Colour blue = mixColour(juce::Colour(surface::sea), juce::Colour(surface::seaDeep), n);
    // The sea weight is zero unless wv is below 0.05 and s above 0.5. Its first factor is 0.55
    // right of wu = 0.4 and climbs to 1 by wu = -0.5.
    c = mixColour(c, blue,
                  ((0.45f * smoothstep(0.4f, -0.5f, wu) + 0.55f) * smoothstep(0.05f, -0.5f, wv))
                      * smoothstep(0.5f, 0.66f, s) * 0.75f);

    // A dark red land mass, lower left.
    const float d = std::hypot((wu + 0.72f) / 0.85f, (wv - 0.38f) / 0.9f);
    // The red weight argument 1 - d, shifted by m, rises from -0.02 to 0.3. Before that shift, the
    // mass is full for d under about 0.7 and gone beyond about 1.02, around the point (-0.72,
    // 0.38).
    const juce::Colour red = mixColour(juce::Colour(surface::red), juce::Colour(surface::redDark), n * 1.1f);
    c = mixColour(c, red,
                  (0.25f * smoothstep(0.3f, 0.6f, n) + 0.75f) * smoothstep(-0.02f, 0.3f, 1.0f - d + (m - 0.5f) * 0.6f));

    // A pale heart-shaped plain, its border roughened by the noise.
    const float X = (wu - 0.24f) / 0.42f;
    // Y is negated because image y grows downwards. P and R then turn the X and Y axes by a fixed
    // rotation, tilting the shape.
    const float Y = (wv - 0.16f) / -0.42f;
    const float P = 0.9553365f * X + 0.29552022f * Y;
    const float R = 0.9553365f * Y - 0.29552022f * X;
    const float p = 1.12f * P;
    const float q = 1.12f * R + 0.12f;
    // h is negative inside the heart-shaped curve h = 0, so W is 1 inside and falls to 0 across h
    // = ±0.1 once the noise shift is added.
    const float h = std::pow(q * q + p * p - 1.0f, 3.0f) - p * p * q * q * q;
    const float W = smoothstep(0.1f, -0.1f, h + (n - 0.5f) * 0.35f);
    const juce::Colour pale = mixColour(juce::Colour(surface::plain), juce::Colour(surface::plainDark),
                                        std::max(P, 0.0f) * 0.6f + (n - 0.3f) * 1.2f);
    c = mixColour(c, pale, W);

    // A fine speckle shifts brightness by between -35% and about +26%, cut to a quarter of that
    // over the plain.
    c = c.withMultipliedBrightness(1.0f + (fbm(26.0f * u, 26.0f * v, 3) - 0.5f) * (1.0f - 0.75f * W) * 0.7f);

    const float light = std::max(-0.35f * nx - 0.3f * ny + 0.89f * z, 0.0f);
    return c.withMultipliedBrightness(std::pow(light, 0.9f) * 0.98f + 0.12f);
}

} // namespace

juce::Image makePlanet()
{
    constexpr int size = 120;
    juce::Image image(juce::Image::ARGB, size, size, true);
    {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < size; ++py) {
            for (int px = 0; px < size; ++px) {
                const float nx = (static_cast<float>(px) + 0.5f - 60.0f) / 59.0f;
                const float ny = (static_cast<float>(py) + 0.5f - 60.0f) / 59.0f;
                const float r2 = nx * nx + ny * ny;
                // Half a pixel past the rim still gets part of the edge.
                if (r2 > 1.0338984f)
                    continue;
                const float z = std::sqrt(std::max(1.0f - r2, 0.0f));
                // Alpha is 1 well inside the rim, 0.5 on the rim itself, and 0 from a radius of 1
                // + 0.5/59 outwards.
                const float alpha = juce::jlimit(0.0f, 1.0f, (1.0f - std::sqrt(r2)) * 59.0f + 0.5f);
                data.setPixelColour(px, py, planetSurface(nx, ny, z).withAlpha(alpha));
            }
        }
    }
    return image;
}

juce::Image makeGrain(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image(juce::Image::ARGB, width, height, true);
    {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        const juce::Colour white = juce::Colours::white.withAlpha(static_cast<juce::uint8>(11));
        // A 48-bit linear congruential generator, one step per pixel.
        std::uint64_t state = 42;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                state = (state * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
                const auto bits = static_cast<std::uint32_t>(state >> 16);
                // The top 32 of the 48 state bits, scaled by 2^-32, give r in 0..1. The limit
                // keeps rounding from reaching 1.
                const float r = std::min(static_cast<float>(bits) * 0x1p-32f, 0.9999999f);
                // Roughly the top 15% of r give black specks with alpha up to 0.09. The lowest 4%
                // give white at alpha 11 of 255, and the rest stay transparent.
                if (r > 0.85f)
                    data.setPixelColour(x, y, juce::Colours::black.withAlpha((r - 0.85f) * 0.6f));
                else if (r < 0.04f)
                    data.setPixelColour(x, y, white);
            }
        }
    }
    return image;
}

} // namespace oqui
