#pragma once

#include "engine/algorithm.h"
#include "engine/engine.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace oqtest {

// Counts calls, records its inputs and outputs a fixed value per channel, so
// the engine's frame and chain can be checked exactly.
struct ProbeLog {
    int resets = 0;
    int sets = 0;
    int processes = 0;
    oq::AlgoParams lastParams;
    std::vector<float> inputsL, inputsR;
    float outL = 0.0f, outR = 0.0f;
    int nanAtProcess = -1; // emit NaN on this call number
    bool nanRight = false; // on the right output instead of the left
    float sineCycles = 0.0f; // when set, the outputs are scaled by a sine of this many cycles per sample
    bool record = false;
};

class ProbeAlgorithm final : public oq::Algorithm {
public:
    explicit ProbeAlgorithm(ProbeLog& l) : log(l) {}
    void prepare(double) override {}
    void reset() override { ++log.resets; }
    void set(const oq::AlgoParams& p) override
    {
        ++log.sets;
        log.lastParams = p;
    }
    void process(float inL, float inR, float& outL, float& outR) override
    {
        if (log.record) {
            log.inputsL.push_back(inL);
            log.inputsR.push_back(inR);
        }
        const bool nan = log.processes == log.nanAtProcess;
        ++log.processes;
        const float s = log.sineCycles > 0.0f
            ? (float) std::sin(6.283185307179586 * (double) log.sineCycles * (double) log.processes)
            : 1.0f;
        outL = nan && !log.nanRight ? std::nanf("") : log.outL * s;
        outR = nan && log.nanRight ? std::nanf("") : log.outR * s;
    }

private:
    ProbeLog& log;
};

// An engine whose ten algorithms are probes.
struct ProbeEngine {
    std::array<ProbeLog, oq::numAlgorithms> logs;
    std::unique_ptr<oq::Engine> engine;

    ProbeEngine()
    {
        engine = std::make_unique<oq::Engine>(
            [this](int i) -> std::unique_ptr<oq::Algorithm> { return std::make_unique<ProbeAlgorithm>(logs[(size_t) i]); });
    }
    oq::Engine* operator->() { return engine.get(); }
};

} // namespace oqtest
