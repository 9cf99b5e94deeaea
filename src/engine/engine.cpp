/*
 * Runs one audio block in a fixed order: out-of-range parameters fall back to their defaults,
 * non-finite samples become zero, the looper sees the cleaned buffer, then the algorithm switch,
 * the algorithms' parameters and finally the effect chain. prepare must run once before process
 * does anything; until then process leaves the buffer untouched. prepare also calls reset, which
 * clears the delay lines, filters, envelopes and echo feedback without touching the smoothers or
 * the algorithm choice.
 */
#include "engine/engine.h"

#include "engine/curves.h"

#include <algorithm>
#include <cmath>

namespace oq {

namespace {

// A non-finite field (a host sending NaN or +inf dB) would poison the
// smoothers and envelopes for good: it falls back to the field's default.
EngineParams sanitised(const EngineParams& in) noexcept
{
    // Only the float members named below are checked; the int and bool fields pass through
    // unchanged.
    static const EngineParams defaults;
    static constexpr float EngineParams::*fields[] = {
        &EngineParams::decay,    &EngineParams::size,        &EngineParams::predelay, &EngineParams::mix,
        &EngineParams::charA,    &EngineParams::charB,       &EngineParams::hiDamp,   &EngineParams::lowDecay,
        &EngineParams::lowCut,   &EngineParams::highCut,     &EngineParams::tilt,     &EngineParams::width,
        &EngineParams::output,   &EngineParams::tankMod,     &EngineParams::tankRate, &EngineParams::fxDepth,
        &EngineParams::fxRate,   &EngineParams::drive,       &EngineParams::compress, &EngineParams::duck,
        &EngineParams::duckRelease, &EngineParams::input,    &EngineParams::echo,
    };
    EngineParams out = in;
    for (auto field : fields)
        if (!std::isfinite(out.*field))
            out.*field = defaults.*field;
    return out;
}

void zeroNonFinite(float* samples, int numSamples) noexcept
{
    // NaN and both infinities become 0, so one bad sample makes a click rather than lasting
    // garbage.
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

} // namespace

AlgoParams makeAlgoParams(const EngineParams& params) noexcept
{
    AlgoParams p;
    p.decaySeconds = curves::decaySeconds(params.decay);
    p.size = params.size;
    p.dampHz = curves::dampHz(params.hiDamp);
    p.lowMult = curves::lowMult(params.lowDecay);
    p.modDepth = params.tankMod;
    p.modRate = curves::modRate(params.tankRate);
    p.charA = params.charA;
    p.charB = params.charB;
    p.freeze = params.freeze;
    return p;
}

Engine::Engine(const Factory& factory)
{
    for (int i = 0; i < numAlgorithms; ++i)
        algorithms[i] = factory(i);
}

void Engine::prepare(double rate)
{
    sampleRate = (float) rate;
    for (auto& algorithm : algorithms)
        algorithm->prepare(rate);
    for (auto& line : echoLine)
        line.prepare((int) ((double) sampleRate * 1.05));
    for (auto& line : fxLine)
        line.prepare((int) ((double) sampleRate * 0.05));

    const struct {
        Smoother& smoother;
        float seconds;
        float start;
    } smoothers[] = {
        { mixSmoother, 30.0f * 0.001f, 0.35f },     { outputSmoother, 30.0f * 0.001f, 1.0f },
        { inputSmoother, 30.0f * 0.001f, 1.0f },    { predelaySmoother, 120.0f * 0.001f, 20.0f },
        { bypassSmoother, 15.0f * 0.001f, 0.0f },
    };
    for (const auto& s : smoothers) {
        s.smoother.setTime(s.seconds, sampleRate);
        // Each smoother starts already at its target, so the first block does not glide from a
        // stale value; the mix start of 0.35 matches the EngineParams default.
        s.smoother.current = s.smoother.target = s.start;
    }

    looper.prepare(sampleRate);
    // -1 marks no algorithm chosen yet, so the first process call picks one without starting a
    // crossfade.
    currentAlgorithm = -1;
    previousAlgorithm = -1;
    firstBlock = true;
    prepared = true;
    reset();
}

void Engine::reset()
{
    for (auto& algorithm : algorithms)
        algorithm->reset();
    for (auto& line : echoLine)
        line.clear();
    for (auto& line : fxLine)
        line.clear();
    for (auto& f : lowCutFilter)
        f.clear();
    for (auto& f : highCutFilter)
        f.clear();
    for (auto& f : tiltFilter)
        f.state = 0.0f;
    compEnvelope = 0.0f;
    duckEnvelope = 0.0f;
    echoFeedback[0] = echoFeedback[1] = 0.0f;
}

void Engine::process(float* left, float* right, int numSamples, const EngineParams& rawParams) noexcept
{
    if (!prepared)
        return; // nothing is allocated yet: pass the buffer through

    const EngineParams params = sanitised(rawParams);

    // A NaN stream from the host must neither be recorded into the loop
    // nor reset all ten algorithms on every sample.
    zeroNonFinite(left, numSamples);
    if (right != nullptr)
        zeroNonFinite(right, numSamples);

    looper.process(left, right, numSamples);

    if (params.algorithm != currentAlgorithm) {
        // A switch away from a running algorithm keeps the old one as previous and restarts the
        // crossfade count; the new one is reset so it starts from silence.
        if (currentAlgorithm >= 0) {
            previousAlgorithm = currentAlgorithm;
            crossfadeCount = 0;
        }
        currentAlgorithm = params.algorithm;
        algorithms[currentAlgorithm]->reset();
    }

    const AlgoParams algoParams = makeAlgoParams(params);
    algorithms[currentAlgorithm]->set(algoParams);
    // The outgoing algorithm gets the same parameters, so both sides of the crossfade follow
    // parameter changes.
    if (previousAlgorithm >= 0)
        algorithms[previousAlgorithm]->set(algoParams);

    const ChainBlock block = setUpChain(params, algoParams.decaySeconds);
    // By this point an empty block has already applied the algorithm switch and the chain setup;
    // only the sample loop is skipped.
    if (numSamples < 1)
        return;
    runChain(left, right, numSamples, params, block);
}

} // namespace oq
