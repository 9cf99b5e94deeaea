#pragma once

#include "engine/algorithm.h"
#include "engine/fdn.h"

namespace oq {

// Gated reverb: a dense network that always rings, heard only while the dry
// input is above the threshold and for a hold time after it.
// charA ("Gate Time") sets the hold, charB ("Threshold") the level.
class Gate final : public Algorithm {
public:
    Fdn<8> fdn;
    float sampleRate = 48000.0f;
    float envelope = 0.0f;
    float gateGain = 0.0f;
    float threshold = 0.01f;
    int holdCounter = 0;
    int holdSamples = 10000;
    bool frozen = false;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    // The detector and the gate for one sample of dry input; returns the gain.
    float openGate(float inL, float inR) noexcept;
    int blockLength = 0;
};

} // namespace oq
