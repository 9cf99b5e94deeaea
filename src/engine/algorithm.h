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
};

inline constexpr int numAlgorithms = 10;

// The algorithm for an index in the order of the "algorithm" parameter;
// any index outside 0 .. 8 gives Dust.
std::unique_ptr<Algorithm> makeAlgorithm(int index);

} // namespace oq
