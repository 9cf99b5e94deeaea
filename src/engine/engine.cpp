#include "engine/engine.h"

namespace oq {

Engine::Engine(const Factory& factory)
{
    for (int i = 0; i < numAlgorithms; ++i)
        algorithms[i] = factory(i);
}

void Engine::prepare(double rate)
{
    sampleRate = (float) rate;
    for (auto& a : algorithms)
        a->prepare(rate);
    prepared = true;
}

void Engine::reset()
{
    for (auto& a : algorithms)
        a->reset();
}

void Engine::process(float*, float*, int, const EngineParams&) noexcept {}

AlgoParams makeAlgoParams(const EngineParams&) noexcept { return {}; }

} // namespace oq
