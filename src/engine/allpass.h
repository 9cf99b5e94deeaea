#pragma once

#include "engine/cubic4.h"
#include "engine/delay_line.h"

namespace oq {

// One step of a delay-line allpass (z^-D - g) / (1 - g z^-D). The read
// precedes the push, so D counts from the previous sample.
inline float allpass(DelayLine& line, float delaySamples, float gain, float x) noexcept
{
    const float v = line.read(delaySamples);
    const float s = x + gain * v;
    line.push(s);
    return v - gain * s;
}

// The same step for a stretch of n samples of x (in place) at a fixed read
// position p, for a line whose reads all reach behind the stretch
// (p.c >= n + 2): every read comes first, four samples at a time, then
// every push. scratch holds n + 3 floats.
inline void allpassStretch(DelayLine& line, DelayLine::Position p, float gain, float* x, float* scratch,
                           int n) noexcept
{
    const __m128 g = _mm_set1_ps(gain);
    for (int i = 0; i < n; i += 4) {
        const __m128 v = cubicAhead4(line, p, i);
        const __m128 s = _mm_add_ps(_mm_loadu_ps(x + i), _mm_mul_ps(g, v));
        _mm_storeu_ps(scratch + i, s);
        _mm_storeu_ps(x + i, _mm_sub_ps(v, _mm_mul_ps(g, s)));
    }
    line.pushBlock(scratch, n);
}

} // namespace oq
