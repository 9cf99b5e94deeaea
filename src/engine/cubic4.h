#pragma once

#include "engine/delay_line.h"

#include <emmintrin.h>

namespace oq {

// The four samples a cubic read at whole part c uses, oldest first (y2, y1,
// y0, ym1), as they stood when the line's write position was writeIndex and
// `filled` of its newest slots held samples: one load where they lie side by
// side, with the slots not pushed since the last clear silenced; else one tap
// at a time.
inline __m128 tapsAt(const DelayLine& l, int writeIndex, int filled, int c) noexcept
{
    const int base = (writeIndex - c - 2) & l.mask;
    if (c >= 2 && base + 3 <= l.mask) {
        const __m128 v = _mm_loadu_ps(l.buffer.data() + base);
        if (c + 2 <= filled)
            return v;
        // Delay d holds a sample when d - 1 < filled (here 1 <= d < size).
        const __m128i below = _mm_setr_epi32(c + 1, c, c - 1, c - 2);
        return _mm_and_ps(v, _mm_castsi128_ps(_mm_cmplt_epi32(below, _mm_set1_epi32(filled))));
    }
    auto tap = [&](int delay) {
        const float v = l.buffer[(std::size_t) ((writeIndex - delay) & l.mask)];
        return ((delay - 1) & l.mask) < filled ? v : 0.0f;
    };
    return _mm_setr_ps(tap(c + 2), tap(c + 1), tap(c), tap(c - 1 > 1 ? c - 1 : 1));
}

// The same for the line as it stands.
inline __m128 tapsOf(const DelayLine& l, int c) noexcept
{
    return tapsAt(l, l.writeIndex, l.filled, c);
}

// tapsOf for a full line: nothing to silence.
inline __m128 tapsOfFull(const DelayLine& l, int c) noexcept
{
    const int base = (l.writeIndex - c - 2) & l.mask;
    if (c >= 2 && base + 3 <= l.mask)
        return _mm_loadu_ps(l.buffer.data() + base);
    return _mm_setr_ps(l.tapFull(c + 2), l.tapFull(c + 1), l.tapFull(c), l.tapFull(c - 1 > 1 ? c - 1 : 1));
}

// Either form, for code that runs one way until its lines are full.
template <bool Full>
inline __m128 tapsOf(const DelayLine& l, int c) noexcept
{
    return Full ? tapsOfFull(l, c) : tapsOf(l, c);
}

template <bool Full>
inline void push(DelayLine& l, float x) noexcept
{
    if (Full)
        l.pushFull(x);
    else
        l.push(x);
}

// Cubic reads with their taps already one per register (lane t of each is
// read t's tap): DelayLine::readAt's arithmetic in every lane, in the same order.
inline __m128 cubicLanes(__m128 y2, __m128 y1, __m128 y0, __m128 ym1, __m128 frac) noexcept
{
    return catmullRom(y2, y1, y0, ym1, frac);
}

// The reads at one position p for four samples in a row, as readAt gives
// them after pushes, pushes + 1, pushes + 2 and pushes + 3 more pushes that
// have not been made yet. For taps that all lie behind those pushes
// (p.c >= pushes + 5); lanes past the caller's run may hold anything.
inline __m128 cubicAhead4(const DelayLine& l, DelayLine::Position p, int pushes) noexcept
{
    const float* const b = l.buffer.data();
    const int mask = l.mask;
    const int base = (l.writeIndex + pushes - p.c - 2) & mask; // y2 of the first read
    __m128 y[4];
    if (base + 6 <= mask) {
        for (int k = 0; k < 4; ++k)
            y[k] = _mm_loadu_ps(b + base + k);
    } else {
        for (int k = 0; k < 4; ++k)
            y[k] = _mm_setr_ps(b[(base + k) & mask], b[(base + k + 1) & mask], b[(base + k + 2) & mask],
                               b[(base + k + 3) & mask]);
    }
    if (l.filled + pushes < p.c + 2) {
        // Lane t's tap k, at delay c + 2 - k after pushes + t pushes, holds a
        // sample when c + 1 - k - pushes - t < filled.
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i filled = _mm_set1_epi32(l.filled);
        for (int k = 0; k < 4; ++k) {
            const __m128i delay = _mm_sub_epi32(_mm_set1_epi32(p.c + 1 - k - pushes), lane);
            y[k] = _mm_and_ps(y[k], _mm_castsi128_ps(_mm_cmplt_epi32(delay, filled)));
        }
    }
    return cubicLanes(y[0], y[1], y[2], y[3], _mm_set1_ps(p.f));
}

// Whole-sample taps at one delay for four samples in a row: lane t reads the
// line as it stood back - t pushes ago (back may be negative: pushes still to
// come). For a full line.
inline __m128 wholeTaps4(const DelayLine& l, int delay, int back) noexcept
{
    const float* const b = l.buffer.data();
    const int mask = l.mask;
    const int base = (l.writeIndex - back - delay) & mask;
    if (base + 3 <= mask)
        return _mm_loadu_ps(b + base);
    return _mm_setr_ps(b[base], b[(base + 1) & mask], b[(base + 2) & mask], b[(base + 3) & mask]);
}

// Four cubic reads side by side, from each one's taps (as tapsOf gives them)
// and fraction.
inline __m128 cubic4(__m128 t0, __m128 t1, __m128 t2, __m128 t3, __m128 frac) noexcept
{
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    return cubicLanes(t0, t1, t2, t3, frac);
}

} // namespace oq
