/*
 * Deterministic value noise. Each integer lattice point gets a pseudo-random 0..1 value from a
 * wrap-around integer hash, and valueNoise blends the four corners of the cell around a point.
 */
#include "editor/noise.h"

#include <cmath>
#include <cstdint>

namespace oqui {

float noiseHash(int ix, int iy) noexcept
{
    // Unsigned so that the multiplications wrap instead of overflowing.
    std::uint32_t n = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u;
    n = (n ^ (n >> 13)) * 1274126177u;
    // The high 16 bits are XORed into the low 24, so the result fits 24 bits and dividing by 2^24
    // - 1 gives 0..1 inclusive.
    return static_cast<float>((n & 0xffffffu) ^ (n >> 16)) / 16777215.0f;
}

float valueNoise(float x, float y) noexcept
{
    // Floor rather than a cast, so negative inputs fall into the cell below: x = -0.25 gives ix =
    // -1 and fx = 0.75.
    const float flx = std::floor(x);
    const float fly = std::floor(y);
    const int ix = static_cast<int>(flx);
    const int iy = static_cast<int>(fly);
    const float fx = x - flx;
    const float fy = y - fly;
    // Smoothstep 3t^2 - 2t^3 has zero slope at 0 and 1, so neighbouring cells meet without
    // creases.
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = noiseHash(ix, iy);
    const float b = noiseHash(ix + 1, iy);
    const float c = noiseHash(ix, iy + 1);
    const float d = noiseHash(ix + 1, iy + 1);
    // This is the bilinear blend written out: with sx = sy = 0 it gives a, and with both at 1 it
    // gives d.
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

} // namespace oqui
