#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// The worst 64-sample block over many algorithm switches, against the mean
// of the ordinary blocks around them. Every algorithm has been heard before
// it is switched to again, so its lines hold a tail when it comes back.
// Arg 0: spaced switches (each fade has long ended); arg 1: a switch back
// to the algorithm still fading out, one block after leaving it.
void switchBlocks(benchmark::State& state, double rate)
{
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040);
    constexpr int blockSize = 64;
    const bool toggleBack = state.range(0) == 1;
    oq::Engine engine;
    engine.prepare(rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> srcL(blockSize), srcR(blockSize), l(blockSize), r(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        srcL[(size_t) i] = dist(rng);
        srcR[(size_t) i] = dist(rng);
    }
    oq::EngineParams p;
    p.mix = 1.0f;
    p.charA = p.charB = 1.0f;
    const int blocksBetween = (int) (0.25 * rate) / blockSize;
    using clock = std::chrono::steady_clock;
    double worstSwitch = 0.0, worstOrdinary = 0.0, ordinarySum = 0.0;
    long ordinaryCount = 0, switches = 0;
    std::vector<double> switchTimes, ordinaryTimes;
    switchTimes.reserve(1024);
    ordinaryTimes.reserve(1 << 20);
    auto run = [&](bool timed, bool isSwitch) {
        std::copy(srcL.begin(), srcL.end(), l.begin());
        std::copy(srcR.begin(), srcR.end(), r.begin());
        const auto t0 = clock::now();
        engine.process(l.data(), r.data(), blockSize, p);
        const double us = std::chrono::duration<double, std::micro>(clock::now() - t0).count();
        benchmark::DoNotOptimize(l.data());
        if (!timed)
            return;
        if (isSwitch) {
            worstSwitch = std::max(worstSwitch, us);
            switchTimes.push_back(us);
            ++switches;
        } else {
            worstOrdinary = std::max(worstOrdinary, us);
            ordinaryTimes.push_back(us);
            ordinarySum += us;
            ++ordinaryCount;
        }
    };
    // One round through all ten so that every algorithm holds a tail.
    for (int a = 0; a < oq::numAlgorithms; ++a) {
        p.algorithm = a;
        for (int b = 0; b < blocksBetween; ++b)
            run(false, false);
    }
    int next = 0;
    for (auto _ : state) {
        const int from = p.algorithm;
        next = (next + 3) % oq::numAlgorithms;
        if (next == from)
            next = (next + 1) % oq::numAlgorithms;
        p.algorithm = next;
        run(true, true);
        if (toggleBack) {
            run(true, false);
            p.algorithm = from;
            run(true, true);
        }
        for (int b = 0; b < blocksBetween; ++b)
            run(true, false);
    }
    _mm_setcsr(savedCsr);
    const double mean = ordinaryCount > 0 ? ordinarySum / (double) ordinaryCount : 0.0;
    state.counters["switches"] = (double) switches;
    state.counters["worstSwitchUs"] = worstSwitch;
    state.counters["meanBlockUs"] = mean;
    state.counters["worstOrdinaryUs"] = worstOrdinary;
    state.counters["worstSwitchPerMean"] = mean > 0.0 ? worstSwitch / mean : 0.0;
    // Medians shrug off a preempted block on a busy machine.
    auto median = [](std::vector<double>& v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double medianSwitch = median(switchTimes);
    const double medianOrdinary = median(ordinaryTimes);
    state.counters["medianSwitchUs"] = medianSwitch;
    state.counters["medianBlockUs"] = medianOrdinary;
    state.counters["medianSwitchPerMedian"] = medianOrdinary > 0.0 ? medianSwitch / medianOrdinary : 0.0;
    state.counters["deadlineUs"] = 1e6 * blockSize / rate;
    state.SetLabel(toggleBack ? "switch back during the fade" : "spaced switches");
}

void BM_SwitchBlock48k(benchmark::State& s) { switchBlocks(s, 48000.0); }
void BM_SwitchBlock192k(benchmark::State& s) { switchBlocks(s, 192000.0); }

BENCHMARK(BM_SwitchBlock48k)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchBlock192k)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
