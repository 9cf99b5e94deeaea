#pragma once

#include "engine/algorithm.h"
#include "engine/fdn.h"
#include "engine/pitch_shifter.h"

namespace oq {

// Shimmer reverb: the network's output is pitch-shifted, limited against the
// dry envelope and fed back into the network, so every pass climbs (or falls)
// by the chosen interval. Only the network is heard.
class Halo final : public Algorithm {
public:
    Fdn<8> fdn;
    PitchShifter shifters[2];
    float shimmer = 0.3f;
    float ratio = 2.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
    float sampleRate = 48000.0f;
    float inputEnv = 0.0f, shiftedEnv = 0.0f;
    float inputEnvCoeff = 0.9999f;
    float releaseCoeff = 0.001f;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    // Everything after the network for one sample: the envelopes, the
    // shifters and the feedback for the next sample.
    void shimmerFrom(float inL, float inR, float fL, float fR) noexcept;
    int blockLength = 0;
    float blockStartPhase[2] = {};
};

} // namespace oq
