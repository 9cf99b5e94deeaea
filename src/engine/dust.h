#pragma once

#include "engine/algorithm.h"
#include "engine/delay_line.h"
#include "engine/fdn.h"

#include <cstdint>

namespace oq {

// Granular reverb: the dry input is recorded, up to 48 short sine-squared
// grains read scattered fragments of it back with a slight pitch offset and
// a random pan, and the grain cloud both feeds a network and is heard beside it.
// charA ("Grain") sets the grain length, charB ("Density") the grain rate
// and how far back grains may start.
class Dust final : public Algorithm {
public:
    struct Grain {
        bool active = false;
        float length = 1000.0f; // samples
        float start = 0.0f;     // read delay at age 0, samples
        float age = 0.0f;       // samples played
        float rate = 1.0f;      // playback speed
        float gainL = 0.7f;
        float gainR = 0.7f;
    };

    static constexpr int numGrains = 48;

    Fdn<8> fdn;
    DelayLine inputLines[2];
    Grain grains[numGrains];
    std::uint32_t rng = 53335; // seeded once, at construction only
    float sampleRate = 48000.0f;
    float grainLen = 4000.0f; // samples
    float density = 20.0f;    // grains per second
    float spread = 20000.0f;  // samples
    int spawnCounter = 0;
    bool frozen = false;
    float cloudGain = 0.0f; // normaliser(), kept by prepare and set
    bool wide = false;      // the AVX2 path runs; chosen in prepare

    void prepare(double rate) override;
    void reset() override;
    void set(const AlgoParams& p) override;
    void process(float inL, float inR, float& outL, float& outR) override;
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) override;
    bool runsInBlocks() const override { return true; }
    void takeBack(int numSamples) override;

    // xorshift32 step, then the top 24 bits as a float in [0, 1).
    float nextRandom() noexcept
    {
        std::uint32_t x = rng;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rng = x;
        return (float) (x >> 8) * 0x1p-24f;
    }

    // Gain of the grain cloud: 1.4 over the root of the mean overlap, never above 1.4.
    float normaliser() const noexcept;

private:
    // Draws when the next grain starts and, where a slot is free, a grain
    // into fresh; returns its slot or -1 when all are busy. Free means not
    // active, or, with busyUntil, not busy at a chunk's sample `at`.
    int startGrain(Grain& fresh, const int* busyUntil = nullptr, int at = 0) noexcept;
    void playGrains(float& sL, float& sR) noexcept;
    int playFours(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept;
    template <bool Wide>
    int playFoursWith(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept;
    OQ_WIDE int playFoursWide(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept;
    void runChunk(const float* inL, const float* inR, float* outL, float* outR, int numSamples, int offset) noexcept;

    // Where the random generator stood after each grain start of the latest
    // block, for takeBack: the sample and the state.
    static constexpr int maxChunk = 256;
    struct Draw {
        int sample;
        std::uint32_t rng;
    };
    Draw draws[maxChunk] = {};
    // The grains a chunk starts: slot, sample and the grain. A member, so
    // it is not built anew for every chunk.
    struct Start {
        int slot, at;
        Grain grain;
    };
    Start starts[maxChunk];
    int numDraws = 0;
    int blockLength = 0;
    std::uint32_t blockStartRng = 0;
};

} // namespace oq
