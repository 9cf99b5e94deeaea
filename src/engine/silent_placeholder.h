#pragma once

#include "engine/algorithm.h"

namespace oq {

// Stands in for an algorithm that is not built yet: outputs silence.
class SilentPlaceholder final : public Algorithm {
public:
    void prepare(double) override {}
    void reset() override {}
    void set(const AlgoParams&) override {}
    void process(float, float, float& outL, float& outR) override { outL = outR = 0.0f; }
};

} // namespace oq
