/*
 * Times one Fdn per stereo sample rather than per block: eight lines laid out from the hall table
 * and sixteen from the nave table, each with its own maximum scale. Both run the same fixed
 * settings on a fixed noise buffer, with the right input the negated left.
 */
#include "engine/delay_tables.h"
#include "engine/fdn.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

template <int N>
void fdnPerSample(benchmark::State& state, const float* table, float maxScale)
{
    oq::Fdn<N> fdn;
    fdn.prepare(48000.0, table, maxScale);
    fdn.set(3.0f, 1.6f, 8000.0f, 1.0f, 0.5f, 1.0f, 0.6f, false);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> noise(4096);
    for (float& x : noise)
        x = dist(rng);
    // Masking with 4095 wraps the index over the 4096 noise samples, which works because the
    // buffer size is a power of two.
    size_t i = 0;
    float l = 0.0f, r = 0.0f;
    for (auto _ : state) {
        const float x = noise[i++ & 4095];
        fdn.process(x, -x, l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    // One iteration is one stereo sample: report how many seconds of
    // 48 kHz audio one second of CPU processes.
    state.counters["xRealTime"] = benchmark::Counter((double) state.iterations() / 48000.0, benchmark::Counter::kIsRate);
    // kInvert turns this into time divided by iterations * 1e-9, the nanoseconds one stereo sample
    // takes.
    state.counters["nsPerSample"] = benchmark::Counter((double) state.iterations() * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Fdn8(benchmark::State& s) { fdnPerSample<8>(s, oq::ms::hall, 2.6f); }
void BM_Fdn16(benchmark::State& s) { fdnPerSample<16>(s, oq::ms::nave, 2.2f); }

} // namespace

BENCHMARK(BM_Fdn8);
BENCHMARK(BM_Fdn16);
