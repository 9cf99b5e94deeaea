#pragma once

#include <algorithm>
#include <cmath>

namespace oqui {

// A peak magnitude in dB, never below floorDb; silence, negative values and
// NaN all read floorDb.
inline float peakDb(float peak, float floorDb)
{
    return peak > 0.0f ? std::max(20.0f * std::log10(peak), floorDb) : floorDb;
}

// The level meters' scale: linear in dB from -60 dB (empty) to 0 dB (full).
inline float meterFraction(float peak)
{
    return std::clamp((peakDb(peak, -60.0f) + 60.0f) / 60.0f, 0.0f, 1.0f);
}

} // namespace oqui
