#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/fdn.h"

#include <limits>

namespace oq {

// Large, slowly building reverb: three long allpasses per channel, whose
// length and feedback grow with charA, smear transients into a swell before
// the 16-line network.
class Charon final : public Algorithm {
public:
    Fdn<16> fdn;
    DelayLine bloomDiffusers[6]; // left stages 1..3, then right stages 1..3
    float sampleRate = 48000.0f;
    float bloom = 0.5f;

    static constexpr float stageSeconds[3] = { 0.043f, 0.071f, 0.113f };
    static constexpr float channelFactor[2] = { 1.0f, 1.09f };

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    void placeReads() noexcept;
    int blockLength = 0;

    // Where the six diffusers read: fixed for a bloom and a rate, so worked
    // out again only when either changes.
    float positionsBloom = std::numeric_limits<float>::quiet_NaN(); // NaN: nothing cached
    float positionsRate = 0.0f;
    DelayLine::Position positions[6] = {};
    alignas(16) float fractions[8] = {};
    int shortestRead = 0; // the nearest whole part among the six positions
};

} // namespace oq
