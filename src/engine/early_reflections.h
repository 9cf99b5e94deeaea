#pragma once

#include "engine/delay_line.h"
#include "engine/filters.h"

namespace oq {

// Twelve whole-sample taps per side on a mono line, alternating in sign and
// falling off exponentially, then a one-pole low-pass per side.
struct EarlyReflections {
    static constexpr int numTaps = 12;

    DelayLine line;
    OnePole lowpassL;
    OnePole lowpassR;
    float sampleRate = 48000.0f;

    // Allocates; the line holds 0.25 s.
    void prepare(double rate);
    // Clears the line and the low-passes; the write position stays.
    void reset() noexcept;
    // scale stretches the tap times, tone (0 .. 1) opens the low-pass.
    void process(float in, float scale, float tone, float& outL, float& outR) noexcept;
};

} // namespace oq
