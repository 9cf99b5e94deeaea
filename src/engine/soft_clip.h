#pragma once

#include <emmintrin.h>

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
inline __m128 softClip4(__m128 x) noexcept
{
    const __m128 k = _mm_set1_ps(0.14814815f);
    const __m128 curve = _mm_sub_ps(x, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, x), x), x));
    const __m128 above = _mm_cmpgt_ps(x, _mm_set1_ps(1.5f));
    const __m128 below = _mm_cmplt_ps(x, _mm_set1_ps(-1.5f));
    const __m128 limit = _mm_or_ps(_mm_and_ps(above, _mm_set1_ps(1.0f)), _mm_and_ps(below, _mm_set1_ps(-1.0f)));
    return _mm_or_ps(_mm_andnot_ps(_mm_or_ps(above, below), curve), limit);
}

} // namespace oq
