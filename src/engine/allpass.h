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
    for (int i = 0; i < n; i += 4) {
        const Four v = cubicAhead4(line, p, i);
        const Four s = load<4>(x + i) + gain * v;
        store(scratch + i, s);
        store(x + i, v - gain * s);
    }
    line.pushBlock(scratch, n);
}

} // namespace oq
