#pragma once

#include "engine/lanes.h"

namespace oq {

// Cubic soft clipper meeting +-1 with zero slope at +-1.5.
inline float softClip(float x) noexcept
{
    if (x > 1.5f)
        return 1.0f;
    if (x < -1.5f)
        return -1.0f;
    return x - 0.14814815f * x * x * x;
}

// softClip in every lane.
OQ_LANES Four softClip4(Four x) noexcept
{
    const Four curve = x - 0.14814815f * x * x * x;
    return x > 1.5f ? splat<Four>(1.0f) : (x < -1.5f ? splat<Four>(-1.0f) : curve);
}

} // namespace oq
