#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/filters.h"

#include <limits>

namespace oq {

// Figure-of-eight plate tank after the classic 29761 Hz design: a band-limited
// mono input, four input diffusers and two cross-coupled tank halves, each a
// modulated allpass, a delay, damping, a second allpass and a second delay.
// Lengths follow the rate and the size; the tank delays and output taps
// are whole samples.
class Plate final : public Algorithm {
public:
    static constexpr float referenceRate = 29761.0f;

    DelayLine inputDiffusers[4];
    DelayLine tankAllpasses[4];
    DelayLine tankDelays[4];
    OnePole dampingL;
    OnePole dampingR;
    double lfoPhase1 = 0.0;
    double lfoPhase2 = 0.0;
    float sampleRate = 48000.0f;
    float scale = 1.6f;       // samples per reference sample, smoothed
    float targetScale = 1.6f;
    float decayGain = 0.5f;
    float density = 1.0f;
    float bandwidth = 0.99f;
    float bandwidthState = 0.0f;
    float excursion = 16.0f;  // samples
    float modRate = 1.0f;     // Hz
    float tankOutL = 0.0f;
    float tankOutR = 0.0f;
    bool frozen = false;
    // True when prepare found AVX2: stretches run eight samples at a time.
    bool wide = false;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

    // Whole samples for a length in reference samples at the scale L:
    // max(1, int(n * L)), without an out-of-range conversion.
    static int wholeSamples(float referenceSamples, float L) noexcept;

private:
    // Everything that depends on the scale alone, worked out again only when
    // the scale moves: during a size glide, not once it has settled.
    struct ScaledLengths {
        float L = std::numeric_limits<float>::quiet_NaN(); // NaN: nothing cached
        DelayLine::Position diffuser[4] = {};
        DelayLine::Position fixedAllpass[2] = {}; // tank allpasses 1 and 3
        float modulatedAllpass[2] = {};           // tank allpasses 0 and 2, before the modulation
        int tankTap[4] = {};
        int outputTap[14] = {};
    };
    ScaledLengths lengths;

    void scaleLengths(float L) noexcept;
    template <bool Full>
    void run(float inL, float inR, float& outL, float& outR) noexcept;
    // How many of the next numSamples samples can run stage by stage: none
    // while the size glides or a line is not full.
    int stretchLength(int numSamples) const noexcept;
    void runStretch(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    // The stretch W samples at a time: 4 in SSE2, 8 in the AVX2 entry.
    template <int W>
    void stretchStages(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    OQ_WIDE void runStretchWide(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    int blockLength = 0;
    double blockStartPhase[2] = {};
    float blockStartScale = 1.6f;
};

} // namespace oq
