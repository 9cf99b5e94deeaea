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
    // The phase's step of one sample.
    void advance(float ratio) noexcept
    {
        phase += 1.0f - ratio;
        while (phase < 0.0f)
            phase += window;
        while (phase >= window)
            phase -= window;
    }
};

} // namespace oq
