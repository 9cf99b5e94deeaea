#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/engine_params.h"
#include "engine/filters.h"
#include "engine/lanes.h"
#include "engine/looper.h"
#include "engine/smoother.h"

#include <functional>
#include <memory>

namespace oq {

// The whole signal path: looper, algorithm switch with its crossfade and
// the effect chain around the algorithm. Processes blocks in place.
class Engine {
public:
    using Factory = std::function<std::unique_ptr<Algorithm>(int)>;

    // Output gain applied to each algorithm.
    static constexpr float trim[numAlgorithms] = { 0.81f, 1.39f, 1.04f, 0.94f, 1.6f,
                                                   1.69f, 1.67f, 0.76f, 2.08f, 1.63f };

    // The factory is a seam for tests; the product uses makeAlgorithm.
    explicit Engine(const Factory& factory = makeAlgorithm);

    // Not concurrently with process.
    void prepare(double sampleRate);
    void reset();
    // right may be null (one-channel buffer): only left is written then.
    void process(float* left, float* right, int numSamples, const EngineParams& params) noexcept;

    std::unique_ptr<Algorithm> algorithms[numAlgorithms];
    DelayLine echoLine[2];
    DelayLine fxLine[2];
    Biquad lowCutFilter[2];
    Biquad highCutFilter[2];
    OnePole tiltFilter[2];
    double fxPhase[2] = { 0.0, 0.25 };
    double flutterPhase = 0.0;
    Smoother mixSmoother;
    Smoother outputSmoother;
    Smoother inputSmoother;
    Smoother predelaySmoother;
    Smoother bypassSmoother;
    Looper looper;
    float sampleRate = 48000.0f;
    float compEnvelope = 0.0f;
    float duckEnvelope = 0.0f;
    float echoFeedback[2] = { 0.0f, 0.0f };
    int currentAlgorithm = -1;
    int previousAlgorithm = -1;
    int crossfadeCount = 0;
    bool firstBlock = true;

private:
    // Values the chain keeps for one block.
    struct ChainBlock {
        float threshold, makeup, attack, release, duckRelease;
        float driveGain, driveDivisor, tiltHigh, tiltLow;
        float fxIncrement, fxCentre, fxSweep;
        float decayNormaliser;
        int crossfadeLength;
    };

    ChainBlock setUpChain(const EngineParams& params, float decaySeconds) noexcept;
    void runChain(float* left, float* right, int numSamples, const EngineParams& params,
                  const ChainBlock& block) noexcept;
    int runSpan(float* left, float* right, int numSamples, const EngineParams& params,
                const ChainBlock& block) noexcept;
    void runEcho(int numSamples, float amount, bool predelayMoves) noexcept;
    Four runEffect(Four y, const EngineParams& params, const ChainBlock& block) noexcept;

    // What one span of the chain hands from one pass to the next.
    static constexpr int maxSpan = 256;
    struct Span {
        alignas(16) float wetL[maxSpan];   // the front stages' output
        alignas(16) float wetR[maxSpan];
        float feedL[maxSpan + 4];          // the echo's returns
        float feedR[maxSpan + 4];
        alignas(16) float delayedL[maxSpan];
        alignas(16) float delayedR[maxSpan];
        alignas(16) float currentL[maxSpan];
        alignas(16) float currentR[maxSpan];
        alignas(16) float previousL[maxSpan];
        alignas(16) float previousR[maxSpan];
        float bypass[maxSpan];   // the smoothers' values after each sample,
        float input[maxSpan];    // to wind them back to a sample whose
        float predelay[maxSpan]; // output was not finite
    };
    Span span;

    bool prepared = false;
};

// The bundle an algorithm receives, derived from the block's record.
AlgoParams makeAlgoParams(const EngineParams& params) noexcept;

} // namespace oq
