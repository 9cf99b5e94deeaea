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

// A meter turns coral above -1 dB.
inline bool meterIsHot(float peak) { return peakDb(peak, -60.0f) > -1.0f; }

// What a meter bar shows of a peak: how full, and whether hot. Two peaks
// that look the same draw the same pixels.
struct MeterLook {
    float fill = 0.0f;
    bool hot = false;
    bool operator==(const MeterLook& o) const { return fill == o.fill && hot == o.hot; }
    bool operator!=(const MeterLook& o) const { return !(*this == o); }
};

inline MeterLook meterLook(float peak) { return { meterFraction(peak), meterIsHot(peak) }; }

} // namespace oqui
