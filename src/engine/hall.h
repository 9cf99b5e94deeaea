#pragma once

#include "engine/algorithm.h"
#include "engine/early_reflections.h"
#include "engine/fdn.h"

namespace oq {

// Large space: wide early reflections, half of which feed an 8-line network.
// charA sets the reflections' level in the output, charB the network's diffusion.
class Hall final : public Algorithm {
public:
    Fdn<8> fdn;
    EarlyReflections reflections;
    float sizeScale = 1.0f;
    float earlyLevel = 0.5f;
    bool frozen = false;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    int blockLength = 0;
};

} // namespace oq
