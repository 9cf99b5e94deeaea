#pragma once

#include <memory>

namespace oq {

// min(max(x, 0), 1) with a NaN taken as 0.
inline float clamp01(float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Settings one algorithm receives once per block.
struct AlgoParams {
    float decaySeconds = 2.4494898f; // 0.2 .. 30 s
    float size = 0.5f;               // 0 .. 1, unclamped
    float dampHz = 6093.0677f;        // 1200 .. 18000 Hz
    float lowMult = 1.0f;            // decay multiplier of the low band
    float modDepth = 0.3f;           // 0 .. 1, unclamped
    float modRate = 1.0f;            // multiplier of the algorithm's own rates
    float charA = 0.5f;
    float charB = 0.5f;
    bool freeze = false;
};

// The interface of the ten reverb algorithms. Construction sets defaults
// for 48 kHz; prepare sizes the lines; reset clears the signal state but
// keeps write indices, LFO phases and smoothed lengths.
class Algorithm {
public:
    virtual ~Algorithm() = default;
    virtual void prepare(double sampleRate) = 0;
    virtual void reset() = 0;
    virtual void set(const AlgoParams& p) = 0;
    virtual void process(float inL, float inR, float& outL, float& outR) = 0;

    // numSamples samples at once, exactly as that many calls of process.
    // inL and inR may be null for silence.
    virtual void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            process(inL != nullptr ? inL[i] : 0.0f, inR != nullptr ? inR[i] : 0.0f, outL[i], outR[i]);
    }

    // An algorithm that can take back the last samples of its latest block
    // (see takeBack) is run a block at a time by the engine; any other one
    // sample by sample.
    virtual bool runsInBlocks() const { return false; }

    // Called only right before reset: returns what reset keeps (write
    // positions, LFO phases) to where it stood numSamples samples before the
    // end of the latest processBlock.
    virtual void takeBack(int numSamples) { (void) numSamples; }
};

inline constexpr int numAlgorithms = 10;

// The algorithm for an index in the order of the "algorithm" parameter;
// any index outside 0 .. 8 gives Dust.
std::unique_ptr<Algorithm> makeAlgorithm(int index);

} // namespace oq
