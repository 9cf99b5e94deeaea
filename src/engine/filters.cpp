/*
 * Sets biquad and one-pole coefficients from a corner frequency; both biquad forms share one
 * helper for the cookbook's cosine, alpha and a0.
 */
#include "engine/filters.h"

#include "engine/maths.h"

#include <cmath>

namespace oq {

namespace {
struct Cookbook {
    float cs, alpha, a0;
};

Cookbook cookbook(float hz, float sampleRate, float alphaDivisor)
{
    const float w0 = twoPiF * hz / sampleRate;
    const float cs = std::cos(w0);
    const float sn = std::sin(w0);
    const float alpha = sn / alphaDivisor;
    return { cs, alpha, 1.0f + alpha };
}
} // namespace

void Biquad::setLowPass(float hz, float sampleRate, float alphaDivisor)
{
    const Cookbook k = cookbook(hz, sampleRate, alphaDivisor);
    // Each coefficient is divided by a0 = 1 + alpha, so process runs with a0 taken as one.
    b0 = (1.0f - k.cs) * 0.5f / k.a0;
    b1 = (1.0f - k.cs) / k.a0;
    b2 = b0;
    a1 = -2.0f * k.cs / k.a0;
    a2 = (1.0f - k.alpha) / k.a0;
}

void Biquad::setHighPass(float hz, float sampleRate, float alphaDivisor)
{
    const Cookbook k = cookbook(hz, sampleRate, alphaDivisor);
    b0 = (1.0f + k.cs) * 0.5f / k.a0;
    b1 = -(1.0f + k.cs) / k.a0;
    b2 = b0;
    a1 = -2.0f * k.cs / k.a0;
    a2 = (1.0f - k.alpha) / k.a0;
}

float OnePole::coeffFor(float hz, float sampleRate)
{
    // One minus exp(-2π·hz/rate): near zero for low corners, tending to one (no smoothing) as hz
    // rises.
    return 1.0f - std::exp(-twoPiF * hz / sampleRate);
}

} // namespace oq
