#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/fdn.h"
#include "engine/filters.h"

namespace oq {

// A reverb heard through a worn tape machine: a slowly modulated network
// feeds a short tape delay with wow and flutter (charA, "Wow"), then a soft
// saturation and a low-pass that both grow with charB ("Age").
class Drift final : public Algorithm {
public:
    Fdn<8> fdn;
    DelayLine tapeLines[2];
    Biquad toneFilter[2];
    double wowPhase = 0.0;     // cycles
    double flutterPhase = 0.0; // cycles
    float sampleRate = 48000.0f;
    float wowDepth = 0.0f;     // samples
    float age = 0.0f;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    // The tape, the saturation and the tone for one sample of the network's output.
    void playTape(float fL, float fR, float& outL, float& outR) noexcept;
    int blockLength = 0;
    double blockStartWow = 0.0;
    double blockStartFlutter = 0.0;
};

} // namespace oq
