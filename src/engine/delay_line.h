#pragma once

#include <cstddef>
#include <vector>

namespace oq {

// Smallest power of two not below n (1 for n <= 1).
int nextPow2(int n);

// Power-of-two circular buffer with a four-point cubic read.
// Delay 1 is the newest sample, delay k the k-th newest.
struct DelayLine {
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;

    // Allocates; never call on the audio thread.
    void prepare(int maxDelaySamples);
    void clear();

    void push(float x) noexcept {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // Whole-sample tap: the sample delay - 1 pushes before the newest.
    float tap(int delay) const noexcept { return buffer[(std::size_t) ((writeIndex - delay) & mask)]; }

    float read(float d) const noexcept {
        if (!(d > 1.0f))
            d = 1.0f;
        // A 4-slot line would otherwise clamp below 1 and read the oldest slot.
        const int upper = mask - 3 > 1 ? mask - 3 : 1;
        if (d > (float) upper)
            d = (float) upper;
        const int c = (int) d;
        const float f = d - (float) c;
        const float y0 = tap(c);
        const float y1 = tap(c + 1);
        const float y2 = tap(c + 2);
        const float ym1 = tap(c - 1 > 1 ? c - 1 : 1);
        const float c1 = 0.5f * (y1 - ym1);
        const float v = y0 - y1;
        const float w = c1 + v;
        const float a = w + v + 0.5f * (y2 - y0);
        const float b = w + a;
        return ((a * f - b) * f + c1) * f + y0;
    }
};

} // namespace oq
