#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/filters.h"

namespace oq {

// Two-spring tank: per channel one delay loop whose recirculating signal is
// smeared by 72 second-order allpasses into the drip chirp, then band-limited.
// charA sets the spring delay, charB the allpass coefficient.
class Spring final : public Algorithm {
public:
    static constexpr int numStages = 72;

    struct Stage {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    Stage dispersers[2][numStages];
    DelayLine springLines[2];
    Biquad lowPass[2];
    Biquad highPass[2];
    double lfoPhase = 0.0;
    float sampleRate = 48000.0f;
    float springDelay[2] = { 2000.0f, 2200.0f };
    float feedbackGain[2] = { 0.5f, 0.5f };
    float feedback[2] = { 0.0f, 0.0f };
    float dripCoeff = 0.6f;
    float modDepth = 0.2f;
    bool frozen = false;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    // The feedback is read about a thousand samples back, so a stretch of
    // samples shorter than that can run through the disperser one stage at
    // a time, both channels and two samples in one register.
    static constexpr int maxChunk = 256;
    int runChunk(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    double blockStartPhase = 0.0;
    int blockLength = 0;
};

} // namespace oq
