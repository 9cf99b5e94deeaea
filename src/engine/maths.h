#pragma once

#include <cmath>

#include "engine/lanes.h"

namespace oq {

// 2 pi as the LFOs of the algorithms use it (double).
inline constexpr double twoPi = 6.283185307179586;
// 2 pi as the chain's modulation effects use it: a shorter literal, a
// different double. Each keeps its own so the output stays as it is.
inline constexpr double chainTwoPi = 6.28318530717958;
// 2 pi and pi in single precision, for the filter designs and the windows.
inline constexpr float twoPiF = 6.2831855f;
inline constexpr float piF = 3.14159265f;

// Gain per pass of a loop delaySamples long that decays by 60 dB in
// decaySeconds.
inline float rt60Gain(float delaySamples, float sampleRate, float decaySeconds) noexcept
{
    return std::pow(10.0f, -3.0f * delaySamples / sampleRate / decaySeconds);
}

// int(x) held to [lo, hi], limited before the conversion so that a NaN or a
// huge value never reaches it; a NaN gives lo.
inline int truncateClamped(float x, int lo, int hi) noexcept
{
    if (!(x >= (float) lo))
        return lo;
    if (x > (float) hi)
        return hi;
    return (int) x;
}

// An LFO phase in cycles: a single-precision increment added in double,
// wrapped by subtracting 1.
inline void advancePhase(double& phase, float increment) noexcept
{
    phase += (double) increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

namespace sine_detail {
// Taylor terms to r^13 and r^14 on |r| <= pi / 4: well under 1e-13, far
// below half a float step except right at a rounding boundary, which the
// guard hands to std::sin.
inline constexpr double s3 = -1.0 / 6.0, s5 = 1.0 / 120.0, s7 = -1.0 / 5040.0, s9 = 1.0 / 362880.0,
                        s11 = -1.0 / 39916800.0, s13 = 1.0 / 6227020800.0;
inline constexpr double c2 = -0.5, c4 = 1.0 / 24.0, c6 = -1.0 / 720.0, c8 = 1.0 / 40320.0,
                        c10 = -1.0 / 3628800.0, c12 = 1.0 / 479001600.0, c14 = -1.0 / 87178291200.0;
inline constexpr double twoOverPi = 0.6366197723675814;
inline constexpr double halfPiHigh = 1.5707963267948966;
inline constexpr double halfPiLow = 6.123233995736766e-17;
inline constexpr double guard = 4e-13;
} // namespace sine_detail

// sin(x) in double for 0 <= x < 8, within about 1e-13.
inline double sinePolynomial(double x) noexcept
{
    using namespace sine_detail;
    const int k = (int) (x * twoOverPi + 0.5);
    const double r = (x - (double) k * halfPiHigh) - (double) k * halfPiLow;
    const double r2 = r * r;
    double s;
    if ((k & 1) == 0)
        s = r + r * r2 * (s3 + r2 * (s5 + r2 * (s7 + r2 * (s9 + r2 * (s11 + r2 * s13)))));
    else
        s = 1.0 + r2 * (c2 + r2 * (c4 + r2 * (c6 + r2 * (c8 + r2 * (c10 + r2 * (c12 + r2 * c14))))));
    return (k & 2) != 0 ? -s : s;
}

// (float) std::sin(x) for 0 <= x < 8, bit for bit, in a fraction of the time:
// a polynomial in double, and std::sin itself wherever the polynomial's
// error could move the rounding to float.
inline float floatSine(double x) noexcept
{
    const double s = sinePolynomial(x);
    const float low = (float) (s - sine_detail::guard);
    const float high = (float) (s + sine_detail::guard);
    return low == high ? low : (float) std::sin(x);
}

// W lanes of floatSine (W = 2 or 4), in the low lanes of four. The
// polynomial may use fused multiply-adds where the width has them: they
// only shrink its error, and the guard decides the float.
template <int W>
OQ_LANES Four floatSines(Doubles<W> x) noexcept
{
    using namespace sine_detail;
    using D = Doubles<W>;
    const Ints<W> k = convert<Ints<W>>(x * twoOverPi + 0.5);
    const D kd = toDoubles(k);
    const D r = negMulAdd(kd, splat<D>(halfPiLow), negMulAdd(kd, splat<D>(halfPiHigh), x));
    const D r2 = r * r;
    // (No lambda here: it would not inherit the wide path's target.)
    D ps = mulAdd(r2, splat<D>(s13), splat<D>(s11));
    ps = mulAdd(r2, ps, splat<D>(s9));
    ps = mulAdd(r2, ps, splat<D>(s7));
    ps = mulAdd(r2, ps, splat<D>(s5));
    ps = mulAdd(r2, ps, splat<D>(s3));
    ps = mulAdd(r * r2, ps, r);
    D pc = mulAdd(r2, splat<D>(c14), splat<D>(c12));
    pc = mulAdd(r2, pc, splat<D>(c10));
    pc = mulAdd(r2, pc, splat<D>(c8));
    pc = mulAdd(r2, pc, splat<D>(c6));
    pc = mulAdd(r2, pc, splat<D>(c4));
    pc = mulAdd(r2, pc, splat<D>(c2));
    pc = mulAdd(r2, pc, splat<D>(1.0));
    // Bit 0 of k picks the cosine, bit 1 flips the sign.
    D s;
    if constexpr (W == 4) {
        const Longs<4> k64 = toLongs(k);
        s = (k64 & 1) != 0 ? pc : ps;
        s = bitsAs<D>(bitsAs<Longs<4>>(s) ^ ((k64 & 2) << 62));
    } else {
        // Two lanes compare as 32-bit halves: SSE2 has no 64-bit compare.
        const Ints<4> kk = doubled(k);
        s = blend((kk & 1) != 0, pc, ps);
        s = bitsAs<D>(bitsAs<Longs<2>>(s) ^ ((bitsAs<Longs<2>>(kk) & 2) << 62));
    }
    Four low = toFloats(s - guard);
    const Four high = toFloats(s + guard);
    if ((laneBits(low != high) & ((1 << W) - 1)) == 0)
        return low;
    for (int i = 0; i < W; ++i)
        if (low[i] != high[i])
            low[i] = (float) std::sin(x[i]);
    return low;
}

namespace window_detail {
// Taylor to the 15th power on [0, pi / 2], within 1e-11; highest first.
inline constexpr double k[] = { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                                -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0 };
constexpr int terms = 7;
// pi in two parts.
inline constexpr double piHigh = 3.141592653589793, piLow = 1.2246467991473532e-16;

template <int D>
OQ_LANES Doubles<D> poly(Doubles<D> y) noexcept
{
    const Doubles<D> r = minOf(y, (piHigh - y) + piLow);
    const Doubles<D> r2 = r * r;
    Doubles<D> p = splat<Doubles<D>>(k[0]);
    for (int i = 1; i < terms; ++i)
        p = k[i] + r2 * p;
    return r + r * r2 * p;
}
} // namespace window_detail

// std::sin(x) for four floats x, each 0 or a normal float up to piF, bit for
// bit, D doubles at a time (2 or 4): an odd polynomial in double on the
// nearer half of [0, pi], rounded to float. std::sin(float) is not always
// correctly rounded; where it differs, the true value lies within 0.061
// float steps of a rounding midpoint below pi / 4 and above 3 pi / 4, and
// within 0.001 steps between. Lanes within 0.0703 steps (0.0078 between) of
// a midpoint take std::sin itself. The exhaustive tests hold it to std::sin
// for every such float, with and without flush-to-zero.
template <int D>
OQ_LANES Four windowSine(Four x) noexcept
{
    using window_detail::poly;
    Four e;
    Ints<4> low; // the low 32 bits of each double
    if constexpr (D == 4) {
        const Doubles<4> s = poly<4>(toDoubles(x));
        e = convert<Four>(s);
        low = lowWords(s);
    } else {
        Doubles<2> lo, hi;
        halves(convert<Doubles<4>>(x), lo, hi);
        lo = poly<2>(lo);
        hi = poly<2>(hi);
        e = join(convert<Floats<2>>(lo), convert<Floats<2>>(hi));
        low = join(lowWords(lo), lowWords(hi));
    }
    // The 29 bits below a float's last bit tell the distance from the
    // rounding midpoint (2^28 at it).
    const Ints<4> v = (low & 0x1FFFFFFF) - (1 << 28);
    const Ints<4> between = (x > 0.79f) & (x < 2.35f);
    const Ints<4> reach = between ? splat<Ints<4>>(1 << 22) : splat<Ints<4>>((1 << 25) + (1 << 22));
    const int doubtful = laneBits((v < reach) & (v > -reach));
    if (doubtful == 0)
        return e;
    for (int i = 0; i < 4; ++i)
        if ((doubtful >> i) & 1)
            e[i] = std::sin(x[i]);
    return e;
}

} // namespace oq
