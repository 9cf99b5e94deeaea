#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/fdn.h"

namespace oq {

// Reverse reverb: the network's output is recorded and played backwards by
// two sine-windowed heads half a window apart, so every sound swells up.
// charA ("Swell") sets the window length, charB the network's diffusion.
class Mirror final : public Algorithm {
public:
    Fdn<8> fdn;
    DelayLine reverseLines[2];
    float sampleRate = 48000.0f;
    float rampPhase = 0.0f;      // cycles
    float window = 24000.0f;     // samples, smoothed
    float targetWindow = 24000.0f;

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

private:
    // The heads for one sample of the network's output.
    void playBack(float fL, float fR, float& outL, float& outR) noexcept;
    int blockLength = 0;
    float blockStartWindow = 24000.0f;
};

} // namespace oq
