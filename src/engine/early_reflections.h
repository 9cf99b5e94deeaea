#pragma once

#include "engine/delay_line.h"
#include "engine/lanes.h"
#include "engine/filters.h"

#include <limits>

namespace oq {

// Twelve whole-sample taps per side on a mono line, alternating in sign and
// falling off exponentially, then a one-pole low-pass per side.
struct EarlyReflections {
    static constexpr int numTaps = 12;

    DelayLine line;
    OnePole lowpassL;
    OnePole lowpassR;
    float sampleRate = 48000.0f;
    // True when prepare found AVX2: the block form sums eight samples at a time.
    bool wide = false;

    // Allocates; the line holds 0.25 s.
    void prepare(double rate);
    // Clears the line and the low-passes; the write position stays.
    void reset() noexcept;
    // scale stretches the tap times, tone (0 .. 1) opens the low-pass.
    void process(float in, float scale, float tone, float& outL, float& outR) noexcept;
    // numSamples samples with one scale and tone, exactly as that many calls
    // of process. in may be null for silence.
    void processBlock(const float* in, float scale, float tone, float* outL, float* outR, int numSamples) noexcept;

private:
    // The owners pass the same scale and tone for a whole block, so tap
    // positions and the low-pass coefficient are only worked out on a change.
    float cachedScale = std::numeric_limits<float>::quiet_NaN(); // NaN: nothing cached
    float cachedTone = std::numeric_limits<float>::quiet_NaN();
    int tapsL[numTaps] = {};
    int tapsR[numTaps] = {};
    template <int W>
    void sumTaps(const float* b, int start, int mask, int j, int end, float* sumL, float* sumR) const noexcept;
    OQ_WIDE void sumTapsWide(const float* b, int start, int mask, int end, float* sumL, float* sumR) const noexcept;
};

// A block of an owner whose reflections hear only the block's own input
// (the mono sum, or silence when frozen): they run first for stretches of up
// to `chunk` samples, then network(inL, inR, eL, eR, outL, outR, n) takes
// each stretch whole (inL and inR null for silence).
template <class Network>
void reflectionsThenNetwork(EarlyReflections& reflections, bool frozen, float scale, float tone, const float* inL,
                            const float* inR, float* outL, float* outR, int numSamples, Network&& network) noexcept
{
    constexpr int chunk = 256;
    alignas(16) float mono[chunk], eL[chunk], eR[chunk];
    for (int done = 0; done < numSamples; done += chunk) {
        const int n = numSamples - done < chunk ? numSamples - done : chunk;
        for (int j = 0; j < n; ++j) {
            const float l = inL != nullptr ? inL[done + j] : 0.0f;
            const float r = inR != nullptr ? inR[done + j] : 0.0f;
            mono[j] = frozen ? 0.0f : 0.5f * (l + r);
        }
        reflections.processBlock(mono, scale, tone, eL, eR, n);
        network(inL != nullptr ? inL + done : nullptr, inR != nullptr ? inR + done : nullptr, eL, eR, outL + done,
                outR + done, n);
    }
}

} // namespace oq
