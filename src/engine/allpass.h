#pragma once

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

} // namespace oq
