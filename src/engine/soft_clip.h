#pragma once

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

} // namespace oq
