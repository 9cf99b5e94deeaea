/*
 * Measures the reverb engine's CPU cost with Google Benchmark: each algorithm alone through its
 * block interface, then the whole engine chain at defaults, with every stage on, and in a heavy
 * case with a crossfade on every block. Each iteration feeds the same noise block again under
 * FlushDenormals, and reportRealTime gives every case the same counters, seconds of 48 kHz audio
 * per second of measured time and nanoseconds per sample.
 */
#include "engine/algorithm.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Labels only, indexed by the same 0 to 9 argument passed to makeAlgorithm and
// EngineParams::algorithm; the ranges registered below stay within these ten entries.
const char* const names[10] = { "Plate", "Hall", "Room", "Spring", "Charon", "Halo", "Mirror", "Gate", "Drift", "Dust" };

// The processor flushes denormals on every block; so do the benchmarks.
struct FlushDenormals {
    // The control word in force at construction is kept so that the destructor puts it back, and
    // the changed setting lasts only for the benchmark's scope.
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
};

// A seeded generator, so each run and each build gets the same input for a given seed.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// x real time: seconds of 48 kHz stereo audio processed per second of CPU.
void reportRealTime(benchmark::State& state, int64_t samplesPerIteration)
{
    // kIsRate divides by the measured time: 1000 iterations of 512 samples in 0.1 s give 512000 /
    // 48000 / 0.1, about 107 x real time; kInvert then turns samples * 1e-9 per second into 0.1 /
    // 0.000512, about 195 ns per sample.
    const double samples = (double) state.iterations() * (double) samplesPerIteration;
    state.counters["xRealTime"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
    state.counters["nsPerSample"] = benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arg 1: the heavier end of each character control; arg 0: defaults.
void BM_Algorithm(benchmark::State& state)
{
    FlushDenormals ftz;
    const int index = (int) state.range(0);
    const bool heavy = state.range(1) == 1;
    state.SetLabel(std::string(names[index]) + (heavy ? ", char 1" : ", defaults"));
    auto algo = oq::makeAlgorithm(index);
    algo->prepare(rate);
    oq::AlgoParams p;
    if (heavy)
        p.charA = p.charB = 1.0f;
    algo->set(p);
    const auto inL = noise(blockSize, 1);
    std::vector<float> inR(inL.size()), outL(inL.size()), outR(inL.size());
    // The right channel is the negated left, so the two inputs differ without a second noise
    // buffer.
    for (size_t i = 0; i < inL.size(); ++i)
        inR[i] = -inL[i];
    // A block at a time, as the engine runs it.
    for (auto _ : state) {
        algo->processBlock(inL.data(), inR.data(), outL.data(), outR.data(), blockSize);
        benchmark::DoNotOptimize(outL.data());
    }
    reportRealTime(state, blockSize);
}
// Ten algorithms times the two character settings make twenty cases.
BENCHMARK(BM_Algorithm)->ArgsProduct({ benchmark::CreateDenseRange(0, 9, 1), { 0, 1 } });

// p is taken by value, so the toggle changes only this run's copy; with base 9 the modulo makes it
// alternate with 0.
void runEngine(benchmark::State& state, oq::EngineParams p, bool switchEveryBlock = false)
{
    FlushDenormals ftz;
    oq::Engine engine;
    engine.prepare(rate);
    const auto srcL = noise(blockSize, 2), srcR = noise(blockSize, 3);
    std::vector<float> l(blockSize), r(blockSize);
    const int base = p.algorithm;
    int block = 0;
    for (auto _ : state) {
        if (switchEveryBlock) // keeps a crossfade running all the time
            p.algorithm = (++block % 2 == 0) ? base : (base + 1) % 10;
        // process works in place, so the source is copied back before each block; without this
        // every block would be fed the previous block's output.
        l = srcL;
        r = srcR;
        engine.process(l.data(), r.data(), blockSize, p);
        benchmark::DoNotOptimize(l.data());
    }
    reportRealTime(state, blockSize);
}

oq::EngineParams everyStage(int algorithm, int fxType)
{
    oq::EngineParams p;
    p.algorithm = algorithm;
    p.compress = 0.5f;
    p.drive = 0.4f;
    p.echo = 0.4f;
    p.tilt = 0.3f;
    p.fxType = fxType;
    p.duck = 0.4f;
    p.width = 1.5f;
    return p;
}

// Default settings of each algorithm, the whole chain, all wet.
void BM_EngineDefault(benchmark::State& state)
{
    oq::EngineParams p;
    p.algorithm = (int) state.range(0);
    p.mix = 1.0f;
    state.SetLabel(names[p.algorithm]);
    runEngine(state, p);
}
BENCHMARK(BM_EngineDefault)->DenseRange(0, 9);

void BM_EngineEveryStage(benchmark::State& state)
{
    const int fx = (int) state.range(0);
    state.SetLabel(fx == 1 ? "Hall, chorus" : "Hall, tape");
    runEngine(state, everyStage(1, fx));
}
BENCHMARK(BM_EngineEveryStage)->Arg(1)->Arg(4);

// Dust at full grain density and length while a crossfade from Charon runs.
void BM_EngineWorstCase(benchmark::State& state)
{
    oq::EngineParams p = everyStage(9, 4);
    p.charA = 1.0f;
    p.charB = 1.0f;
    FlushDenormals ftz;
    oq::Engine engine;
    engine.prepare(rate);
    const auto srcL = noise(blockSize, 4), srcR = noise(blockSize, 5);
    std::vector<float> l(blockSize), r(blockSize);
    // Fill every grain slot first.
    for (int i = 0; i < 200; ++i) {
        l = srcL;
        r = srcR;
        engine.process(l.data(), r.data(), blockSize, p);
    }
    int block = 0;
    for (auto _ : state) {
        // The first timed block goes to 4, then each block flips between 9 and 4, so a new
        // crossfade starts on every block.
        p.algorithm = (++block % 2 == 0) ? 9 : 4;
        l = srcL;
        r = srcR;
        engine.process(l.data(), r.data(), blockSize, p);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetLabel("Dust full density + Charon crossfade, every stage");
    reportRealTime(state, blockSize);
}
BENCHMARK(BM_EngineWorstCase);

} // namespace
