#pragma once

// What the raw parameter values mean: each curve from a control's value to
// the physical quantity the engine runs on. The processor's value texts and
// the editor's pictures call the same functions, so what is shown is what is
// heard. The order of operations is part of each curve: the texts round
// these single-precision results.
#include "engine/algorithm.h"
#include "engine/maths.h"

#include <cmath>

namespace oq {

// The algorithms by the value of the "algorithm" parameter.
namespace algo {
enum Index : int { plate = 0, hall, room, spring, charon, halo, mirror, gate, drift, dust };
} // namespace algo

namespace curves {

// An exponential sweep over a control's 0..1: lowest at 0, lowest * ratio
// at 1. The inverse gives 0 for a value not above 0.
inline float sweep(float lowest, float ratio, float x) noexcept { return lowest * std::pow(ratio, clamp01(x)); }
inline float sweepPosition(float lowest, float ratio, float value) noexcept
{
    return value > 0.0f ? std::log(value / lowest) / std::log(ratio) : 0.0f;
}

// decay 0..1: the decay time, 0.2 s .. 30 s.
inline constexpr float shortestDecay = 0.2f;
inline constexpr float decayRatio = 150.0f;
inline float decaySeconds(float decay) noexcept { return sweep(shortestDecay, decayRatio, decay); }
inline float decayFromSeconds(float seconds) noexcept { return sweepPosition(shortestDecay, decayRatio, seconds); }

// hiDamp 0..1: the damping frequency, 1200 Hz .. 18 kHz.
inline constexpr float lowestDamp = 1200.0f;
inline constexpr float dampRatio = 15.0f;
inline float dampHz(float hiDamp) noexcept { return sweep(lowestDamp, dampRatio, hiDamp); }
inline float hiDampFromHz(float hz) noexcept { return sweepPosition(lowestDamp, dampRatio, hz); }

// lowDecay 0..1: the low band's decay-time multiplier, 0.41 .. 2.46, 1 at 0.5.
inline constexpr float lowDecayOctaves = 2.6f;
inline float lowMult(float lowDecay) noexcept { return std::pow(2.0f, (clamp01(lowDecay) - 0.5f) * lowDecayOctaves); }
inline float lowDecayFromMult(float mult) noexcept
{
    return mult > 0.0f ? std::log2(mult) / lowDecayOctaves + 0.5f : 0.0f;
}

// tankRate 0..1: the multiplier of the algorithms' own modulation rates, 0.25 .. 4.
inline constexpr float slowestModRate = 0.25f;
inline constexpr float modRateOctaves = 4.0f;
inline float modRate(float tankRate) noexcept
{
    return slowestModRate * std::pow(2.0f, modRateOctaves * clamp01(tankRate));
}
inline float tankRateFromMult(float mult) noexcept
{
    return mult > 0.0f ? std::log2(mult / slowestModRate) / modRateOctaves : 0.0f;
}

// fxRate 0..1: the modulation effect's LFO rate, 0.05 Hz .. 8 Hz.
inline constexpr float slowestFxHz = 0.05f;
inline constexpr float fxRateRatio = 160.0f;
inline float fxRateHz(float fxRate) noexcept { return sweep(slowestFxHz, fxRateRatio, fxRate); }
inline float fxRateFromHz(float hz) noexcept { return sweepPosition(slowestFxHz, fxRateRatio, hz); }

// duckRelease 0..1: the ducker's release time, 50 ms .. 1.55 s (not clamped).
inline constexpr float duckReleaseSpan = 1.5f;
inline constexpr float shortestDuckRelease = 0.05f;
inline float duckReleaseSeconds(float duckRelease) noexcept
{
    return duckRelease * duckReleaseSpan + shortestDuckRelease;
}
inline float duckReleaseFromSeconds(float seconds) noexcept
{
    return (seconds - shortestDuckRelease) / duckReleaseSpan;
}

// compress 0..1: the compressor's threshold, 0 dB .. -36 dB.
inline float compressThresholdDb(float compress) noexcept { return -36.0f * compress; }

// The character controls where they have units of their own.

// Gate, charA: the hold time, 40 ms .. 900 ms.
inline float gateHoldSeconds(float charA) noexcept { return 0.86f * clamp01(charA) + 0.04f; }
// Gate, charB: the threshold, -60 dB .. -14 dB.
inline float gateThresholdDb(float charB) noexcept { return 46.0f * clamp01(charB) - 60.0f; }

// Mirror, charA: the reverse window, 120 ms .. 2.02 s.
inline float mirrorWindowSeconds(float charA) noexcept { return 1.9f * clamp01(charA) + 0.12f; }

// Dust, charA: the grain length, 20 ms .. 250 ms. The engine takes seconds;
// the text forms its milliseconds from the same constants in its own order,
// and that rounding is what it has always shown.
inline constexpr float dustGrainSpan = 0.23f;
inline constexpr float shortestDustGrain = 0.02f;
inline float dustGrainSeconds(float charA) noexcept { return dustGrainSpan * clamp01(charA) + shortestDustGrain; }
inline float dustGrainMilliseconds(float charA) noexcept
{
    constexpr float spanMs = dustGrainSpan * 1000.0f;
    constexpr float shortestMs = shortestDustGrain * 1000.0f;
    static_assert(spanMs == 230.0f && shortestMs == 20.0f, "whole milliseconds in single precision");
    return clamp01(charA) * spanMs + shortestMs;
}

// Halo, charB: one of five shimmer intervals.
inline constexpr int numHaloIntervals = 5;
inline constexpr float haloSemitones[numHaloIntervals] = { -12.0f, 7.0f, 12.0f, 19.0f, 24.0f };
inline constexpr const char* haloIntervalNames[numHaloIntervals] = { "-1 oct", "+5th", "+1 oct", "+1 oct 5th",
                                                                     "+2 oct" };
// Limited before the conversion, so that no value can overflow it.
inline int haloInterval(float charB) noexcept { return truncateClamped(4.999f * charB, 0, numHaloIntervals - 1); }

} // namespace curves

} // namespace oq
