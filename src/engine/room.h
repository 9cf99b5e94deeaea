#pragma once

#include "engine/algorithm.h"
#include "engine/early_reflections.h"
#include "engine/fdn.h"

namespace oq {

// Small space: close reflections feed a short 8-line network at full level.
// charA sets the reflections' level in the output; charB ("walls") brightens
// both the reflections and the network's damping.
class Room final : public Algorithm {
public:
    Fdn<8> fdn;
    EarlyReflections reflections;
    float sizeScale = 1.0f;
    float earlyLevel = 0.8f;
    float walls = 0.5f;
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
