#pragma once

#include <cmath>

#include <immintrin.h>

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

// Two lanes of floatSine; the results land in the two low floats.
inline __m128 floatSine2(__m128d x) noexcept
{
    using namespace sine_detail;
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(twoOverPi)), _mm_set1_pd(0.5)));
    const __m128d kd = _mm_cvtepi32_pd(k);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(halfPiHigh))),
                                 _mm_mul_pd(kd, _mm_set1_pd(halfPiLow)));
    const __m128d r2 = _mm_mul_pd(r, r);
    auto mulAdd = [](__m128d a, __m128d b, double c) { return _mm_add_pd(_mm_set1_pd(c), _mm_mul_pd(a, b)); };
    __m128d ps = mulAdd(r2, _mm_set1_pd(s13), s11);
    ps = mulAdd(r2, ps, s9);
    ps = mulAdd(r2, ps, s7);
    ps = mulAdd(r2, ps, s5);
    ps = mulAdd(r2, ps, s3);
    ps = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), ps));
    __m128d pc = mulAdd(r2, _mm_set1_pd(c14), c12);
    pc = mulAdd(r2, pc, c10);
    pc = mulAdd(r2, pc, c8);
    pc = mulAdd(r2, pc, c6);
    pc = mulAdd(r2, pc, c4);
    pc = mulAdd(r2, pc, c2);
    pc = mulAdd(r2, pc, 1.0);
    // Lanes of k: bit 0 picks the cosine, bit 1 flips the sign.
    const __m128i k64 = _mm_unpacklo_epi32(k, k);
    const __m128d odd = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(k64, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128d flip = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(k64, _mm_set1_epi32(2)), 62));
    __m128d s = _mm_or_pd(_mm_and_pd(odd, pc), _mm_andnot_pd(odd, ps));
    s = _mm_xor_pd(s, flip);
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(s, _mm_set1_pd(guard)));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(s, _mm_set1_pd(guard)));
    if ((_mm_movemask_ps(_mm_cmpneq_ps(low, high)) & 3) == 0)
        return low;
    alignas(16) double xs[2];
    alignas(16) float out[4], hi[4];
    _mm_store_pd(xs, x);
    _mm_store_ps(out, low);
    _mm_store_ps(hi, high);
    for (int i = 0; i < 2; ++i)
        if (out[i] != hi[i])
            out[i] = (float) std::sin(xs[i]);
    return _mm_load_ps(out);
}

namespace sine_detail {
__attribute__((target("avx2,fma"))) inline __m256d mulAdd(__m256d a, __m256d b, double c) noexcept
{
    return _mm256_fmadd_pd(a, b, _mm256_set1_pd(c));
}
} // namespace sine_detail

// Four lanes of floatSine, for the AVX2 paths. The polynomial may use fused
// multiply-adds: they only shrink its error, and the guard decides the float.
__attribute__((target("avx2,fma"))) inline __m128 floatSine4(__m256d x) noexcept
{
    using namespace sine_detail;
    const __m128i k = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(twoOverPi)), _mm256_set1_pd(0.5)));
    const __m256d kd = _mm256_cvtepi32_pd(k);
    const __m256d r = _mm256_fnmadd_pd(kd, _mm256_set1_pd(halfPiLow),
                                       _mm256_fnmadd_pd(kd, _mm256_set1_pd(halfPiHigh), x));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d ps = mulAdd(r2, _mm256_set1_pd(s13), s11);
    ps = mulAdd(r2, ps, s9);
    ps = mulAdd(r2, ps, s7);
    ps = mulAdd(r2, ps, s5);
    ps = mulAdd(r2, ps, s3);
    ps = _mm256_fmadd_pd(_mm256_mul_pd(r, r2), ps, r);
    __m256d pc = mulAdd(r2, _mm256_set1_pd(c14), c12);
    pc = mulAdd(r2, pc, c10);
    pc = mulAdd(r2, pc, c8);
    pc = mulAdd(r2, pc, c6);
    pc = mulAdd(r2, pc, c4);
    pc = mulAdd(r2, pc, c2);
    pc = mulAdd(r2, pc, 1.0);
    const __m256i k64 = _mm256_cvtepi32_epi64(k);
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(k64, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d flip = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(k64, _mm256_set1_epi64x(2)), 62));
    __m256d s = _mm256_blendv_pd(ps, pc, odd);
    s = _mm256_xor_pd(s, flip);
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(s, _mm256_set1_pd(guard)));
    const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(s, _mm256_set1_pd(guard)));
    if (_mm_movemask_ps(_mm_cmpneq_ps(low, high)) == 0)
        return low;
    alignas(32) double xs[4];
    alignas(16) float out[4], hi[4];
    _mm256_store_pd(xs, x);
    _mm_store_ps(out, low);
    _mm_store_ps(hi, high);
    for (int i = 0; i < 4; ++i)
        if (out[i] != hi[i])
            out[i] = (float) std::sin(xs[i]);
    return _mm_load_ps(out);
}

// Whether the AVX2 paths run: the CPU has AVX2 and FMA and they are not switched
// off (tests switch them off to compare both paths). Read when preparing.
inline bool& wideSimdAllowed() noexcept
{
    static bool allowed = true;
    return allowed;
}

inline bool useWideSimd() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && wideSimdAllowed();
}

} // namespace oq
