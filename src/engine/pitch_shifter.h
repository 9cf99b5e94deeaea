#pragma once

#include "engine/delay_line.h"

namespace oq {

// Two-tap delay-line pitch shifter: the read delay sweeps by 1 - ratio
// samples per sample, and two taps half a window apart crossfade with sine
// weights that vanish where a tap's delay wraps. The owner prepares it:
// window = 0.07 s of samples, line sized for int(2.5 * window) + 16, phase 0.
struct PitchShifter {
    DelayLine line;
    float window = 3000.0f;
    float phase = 0.0f;

    float process(float in, float ratio) noexcept;
    // process for a left and a right shifter, the same sample each.
    static void processPair(PitchShifter& l, PitchShifter& r, float inL, float inR, float ratio, float& outL,
                            float& outR) noexcept;
    // The phase's step of one sample.
    void advance(float ratio) noexcept
    {
        phase += 1.0f - ratio;
        while (phase < 0.0f)
            phase += window;
        while (phase >= window)
            phase -= window;
    }

    // The second tap's phase, half a window on: fmod(phase + window / 2,
    // window) for a phase in [0, window), where one subtraction is exact.
    float secondTap() const noexcept
    {
        const float p = phase + 0.5f * window;
        return p >= window ? p - window : p;
    }
};

} // namespace oq
