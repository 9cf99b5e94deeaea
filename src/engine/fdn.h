#pragma once

#include "engine/allpass.h"
#include "engine/delay_line.h"
#include "engine/filters.h"
#include "engine/lanes.h"

#include <algorithm>

namespace oq {

// One-pole low-passes of all lines, a state and a coefficient per line.
template <int N>
struct OnePoles {
    float state[N];
    float coeff[N];
};

// Late-reverb tank: four input allpasses per channel, N modulated lines
// coupled through a normalised Hadamard matrix, each line split at 260 Hz
// so the low band decays at its own rate, then damped.
//
// The per-line fields are arrays indexed by line, so four lines (eight on
// the wide path) run side by side in one register; every lane does exactly
// the arithmetic of the one-line form, in the same order. The two sizes are
// compiled once, in fdn.cpp.
template <int N>
class Fdn {
    static_assert(N == 8 || N == 16, "the network comes in 8 and 16 lines");

public:
    DelayLine line[N];
    alignas(32) float currentDelay[N];
    alignas(32) float targetDelay[N];
    alignas(32) float gain[N];
    alignas(32) float lowGain[N];
    alignas(32) float modDepth[N];
    alignas(32) float lfoRate[N];
    alignas(32) OnePoles<N> damping;
    alignas(32) OnePoles<N> split;
    alignas(32) double lfoPhase[N];
    float baseMs[N] = {};
    DelayLine inputAllpasses[8];
    float allpassDelays[8] = {};
    float sampleRate = 48000.0f;
    float allpassGain = 0.6f;
    float modRate = 1.0f;
    bool frozen = false;

    static constexpr float matrixScale = N == 8 ? 0.35355338f : 0.25f;
    static constexpr float outputGain = N == 8 ? 0.56568545f : 0.4f;

    Fdn();

    void prepare(double rate, const float* lengthsMs, float maxScale);
    void reset();
    void set(float decaySeconds, float sizeScale, float dampHz, float lowMult, float modDepthAmount,
             float rateMultiplier, float diffusion, bool freeze);
    void process(float inL, float inR, float& outL, float& outR) noexcept;

    // numSamples samples, exactly as that many calls of process; inL and inR
    // may be null for silence. The input allpasses run one after the other
    // over stretches of the block: each reads further back than a stretch is
    // long, so its reads need none of its own pushes.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    // For an owner whose input hangs on the network's own output: numSamples
    // samples, exactly as that many calls of process, where feed(i, inL, inR)
    // gives sample i's input and heard(i, outL, outR) takes its output.
    template <class Feed, class Heard>
    void processEach(int numSamples, Feed&& feed, Heard&& heard) noexcept
    {
        for (int start = 0; start < numSamples; start += positionRun) {
            const int m = std::min(numSamples - start, positionRun);
            positionsOfRun(m);
            if (m <= diffuseLimit && holdWrites(m)) {
                // What the lines give never hangs on this run's input: the
                // owner hears the whole run first, then the input it fed is
                // diffused as a stretch and written in.
                alignas(16) float xL[positionRun + 4], xR[positionRun + 4];
                float yL[positionRun], yR[positionRun];
                linesAhead(m, yL, yR);
                for (int i = 0; i < m; ++i) {
                    feed(start + i, xL[i], xR[i]);
                    heard(start + i, yL[i], yR[i]);
                }
                writeHeld(xL, xR, m);
                continue;
            }
            for (int i = 0; i < m; ++i) {
                float xL, xR, yL, yR;
                feed(start + i, xL, xR);
                stepAt(i, xL, xR, yL, yR);
                heard(start + i, yL, yR);
            }
        }
    }

    // True when prepare found the wide path: eight lines to a register.
    bool wide = false;

    // For an owner that runs blocks: remember where the LFOs and glides
    // stood, and later return them and the write positions to where they
    // were after `kept` of the `run` samples since then.
    void markBlockStart() noexcept;
    void rewind(int run, int kept) noexcept;

private:
    static constexpr int maxChunk = 256;
    static constexpr int positionRun = 32;
    alignas(32) int runC[positionRun][N];
    alignas(32) float runFrac[positionRun][N];
    // What a run writes into each line before its input is added, written
    // once the run's input is known.
    alignas(32) float heldWrites[N][positionRun];
    int diffuseLimit = 0;  // the longest stretch an allpass can run alone
    int fillCountdown = 0; // samples until every line is full
    DelayLine::Position allpassPositions[8] = {};
    alignas(16) float allpassFractions[8] = {};
    double markedPhase[N] = {};
    float markedDelay[N] = {};
    alignas(32) float readLimit[N];

    template <bool Full>
    void step(float inL, float inR, float& outL, float& outR) noexcept;
    template <bool Full>
    void diffuse(float& inL, float& inR) noexcept;
    template <bool Full>
    void runLinesAt(const int* c, const float* frac, float xL, float xR, float& outL, float& outR) noexcept;
    void positionsOfRun(int m) noexcept;
    void positions(int* c, float* frac) noexcept;
    bool holdWrites(int m) noexcept;
    void linesAhead(int m, float* outL, float* outR) noexcept;
    void writeHeld(float* xL, float* xR, int m) noexcept;
    void stepAt(int i, float xL, float xR, float& outL, float& outR) noexcept;
    static void sumOutputs(const float* y, float& outL, float& outR) noexcept;

    template <int W>
    void positionsWith(int* c, float* frac) noexcept;
    OQ_WIDE void positionsWide(int* c, float* frac) noexcept;
    template <int W, bool Full, bool Inject>
    void linesWith(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept;
    template <bool Full, bool Inject>
    OQ_WIDE void linesWide(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept;
    template <bool Full, bool Inject = true>
    void lines(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept;
};

extern template class Fdn<8>;
extern template class Fdn<16>;

} // namespace oq
