// The per-sample effect chain around the algorithm.
#include "engine/engine.h"
#include "engine/cubic4.h"
#include "engine/maths.h"
#include "engine/soft_clip.h"

#include <algorithm>
#include <cmath>

namespace oq {

namespace {

float cutFrequency(float hz, float sr) noexcept
{
    const float f = hz > 10.0f ? hz : 10.0f; // NaN gives 10 too
    return std::min(f, 0.45f * sr);
}

} // namespace

Engine::ChainBlock Engine::setUpChain(const EngineParams& params, float decaySeconds) noexcept
{
    const float sr = sampleRate;
    for (auto& f : lowCutFilter)
        f.setHighPass(cutFrequency(params.lowCut, sr), sr, 1.414f);
    for (auto& f : highCutFilter)
        f.setLowPass(cutFrequency(params.highCut, sr), sr, 1.414f);
    const float tiltCoeff = OnePole::coeffFor(std::min(800.0f, 0.49f * sr), sr);
    for (auto& f : tiltFilter)
        f.coeff = tiltCoeff;

    mixSmoother.target = params.mix;
    outputSmoother.target = std::pow(10.0f, params.output / 20.0f);
    inputSmoother.target = std::pow(10.0f, params.input / 20.0f);
    predelaySmoother.target = params.predelay;
    bypassSmoother.target = params.bypass ? 1.0f : 0.0f;
    if (firstBlock) {
        for (Smoother* s : { &mixSmoother, &outputSmoother, &inputSmoother, &predelaySmoother, &bypassSmoother })
            s->snap();
        firstBlock = false;
    }

    ChainBlock b {};
    b.threshold = std::pow(10.0f, -36.0f * params.compress / 20.0f);
    b.makeup = 1.0f / std::pow(b.threshold, 0.4f);
    b.attack = 1.0f - std::exp(-1.0f / (0.004f * sr));
    b.release = 1.0f - std::exp(-1.0f / (0.15f * sr));
    b.duckRelease = 1.0f - std::exp(-1.0f / ((params.duckRelease * 1.5f + 0.05f) * sr));
    b.driveGain = 1.0f + 9.0f * params.drive * params.drive;
    b.driveDivisor = 0.25f * b.driveGain + 0.5f;
    b.tiltHigh = 1.0f + params.tilt / 2.0f;
    b.tiltLow = 1.0f - params.tilt / 2.0f;
    b.fxIncrement = 0.05f * std::pow(160.0f, clamp01(params.fxRate)) / sr;
    switch (params.fxType) {
    case 1:
        b.fxCentre = 0.012f * sr;
        b.fxSweep = params.fxDepth * 0.006f * sr;
        break;
    case 2:
        b.fxCentre = 0.006f * sr;
        b.fxSweep = params.fxDepth * 0.004f * sr;
        break;
    case 4:
        b.fxCentre = 0.008f * sr;
        b.fxSweep = params.fxDepth * 0.004f * sr;
        break;
    default: break;
    }

    b.decayNormaliser = std::pow(std::max(decaySeconds / 3.0f, 1.0f), -0.35f);
    // At least one sample, whatever the rate.
    b.crossfadeLength = std::max((int) (0.06f * sr), 1);
    return b;
}

void Engine::runChain(float* left, float* right, int numSamples, const EngineParams& params,
                      const ChainBlock& block) noexcept
{
    for (int done = 0; done < numSamples;) {
        const int n = std::min(numSamples - done, maxSpan);
        done += runSpan(left + done, right != nullptr ? right + done : nullptr, n, params, block);
    }
}

// The chain in three passes over up to maxSpan samples: the stages in front
// of the algorithm, the algorithms that run in blocks, then the rest sample
// by sample. The front stages never hear the algorithm, so the order of the
// arithmetic is that of one pass per sample. Returns how many samples were
// finished: all of them, or up to and including one whose output was not
// finite, after which everything is reset and the caller goes on from the
// next sample.
int Engine::runSpan(float* left, float* right, int numSamples, const EngineParams& params,
                    const ChainBlock& block) noexcept
{
    const float sr = sampleRate;
    const bool compressOn = params.compress > 0.001f;
    const bool driveOn = params.drive > 0.001f;
    const bool tiltOn = std::fabs(params.tilt) > 0.001f;
    const bool duckOn = params.duck > 0.001f;
    const float flutterIncrement = 6.8f / sr;

    // Smoothers at rest keep their value for the whole span.
    const bool bypassMoves = !bypassSmoother.settled();
    const bool inputMoves = !inputSmoother.settled();
    const bool predelayMoves = !predelaySmoother.settled();
    const bool mixMoves = !mixSmoother.settled();
    const bool outputMoves = !outputSmoother.settled();
    // Both echo lines are pushed together, so one position serves them.
    const DelayLine::Position restingPredelay = echoLine[0].position(predelaySmoother.current * 0.001f * sr);

    Span& s = span;
    for (int i = 0; i < numSamples; ++i) {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;

        const float b = bypassMoves ? bypassSmoother.step() : bypassSmoother.current;
        const float gi = inputMoves ? inputSmoother.step() : inputSmoother.current;
        // Input gain; bypass fades the wet path's input to silence.
        const float g = gi * (1.0f - b);
        float wL = xL * g;
        float wR = xR * g;

        if (compressOn) {
            const float a = std::max(std::fabs(wR), std::fabs(wL));
            compEnvelope += (a - compEnvelope) * (a > compEnvelope ? block.attack : block.release);
            float gain = compEnvelope > block.threshold ? std::pow(block.threshold / compEnvelope, 0.75f) : 1.0f;
            gain *= block.makeup;
            wL *= gain;
            wR *= gain;
        }

        if (driveOn) {
            wL = softClip(wL * block.driveGain * 0.5f) / block.driveDivisor;
            wR = softClip(wR * block.driveGain * 0.5f) / block.driveDivisor;
        }

        // Pre-delay with ping-pong echo: each line is fed the other's clipped return.
        const DelayLine::Position d =
            predelayMoves ? echoLine[0].position(predelaySmoother.step() * 0.001f * sr) : restingPredelay;
        s.bypass[i] = b;
        s.input[i] = gi;
        s.predelay[i] = predelaySmoother.current;
        echoLine[0].push(wL + echoFeedback[0] * params.echo);
        echoLine[1].push(wR + echoFeedback[1] * params.echo);
        // Both reads at once, in the two low lanes.
        alignas(16) float read[4];
        const __m128 left4 = tapsOf(echoLine[0], d.c);
        _mm_store_ps(read, cubic4(left4, tapsOf(echoLine[1], d.c), left4, left4, _mm_set1_ps(d.f)));
        const float dL = read[0];
        const float dR = read[1];
        echoFeedback[0] = softClip(dR);
        echoFeedback[1] = softClip(dL);
        s.delayedL[i] = dL;
        s.delayedR[i] = dR;
    }

    Algorithm& current = *algorithms[currentAlgorithm];
    const bool currentInBlocks = current.runsInBlocks();
    if (currentInBlocks)
        current.processBlock(s.delayedL, s.delayedR, s.currentL, s.currentR, numSamples);
    const int fading = previousAlgorithm;
    int fadingInBlock = 0; // samples the fading algorithm ran as a block
    if (fading >= 0 && algorithms[fading]->runsInBlocks()) {
        fadingInBlock = std::min(numSamples, block.crossfadeLength - crossfadeCount);
        algorithms[fading]->processBlock(nullptr, nullptr, s.previousL, s.previousR, fadingInBlock);
    }

    for (int i = 0; i < numSamples; ++i) {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;
        const float b = s.bypass[i];
        const float dL = s.delayedL[i];
        const float dR = s.delayedR[i];

        // Algorithm, crossfade and decay normaliser.
        float yL = 0.0f, yR = 0.0f;
        if (currentInBlocks) {
            yL = s.currentL[i];
            yR = s.currentR[i];
        } else {
            current.process(dL, dR, yL, yR);
        }
        yL *= trim[currentAlgorithm];
        yR *= trim[currentAlgorithm];
        if (previousAlgorithm >= 0) {
            float pL = 0.0f, pR = 0.0f;
            if (fadingInBlock > 0) {
                pL = s.previousL[i];
                pR = s.previousR[i];
            } else {
                algorithms[previousAlgorithm]->process(0.0f, 0.0f, pL, pR);
            }
            pL *= trim[previousAlgorithm];
            pR *= trim[previousAlgorithm];
            const float k = 1.0f - (float) crossfadeCount / (float) block.crossfadeLength;
            yL = pL * k + yL * (1.0f - k);
            yR = pR * k + yR * (1.0f - k);
            if (++crossfadeCount >= block.crossfadeLength)
                previousAlgorithm = -1;
        }
        yL *= block.decayNormaliser;
        yR *= block.decayNormaliser;

        yL = highCutFilter[0].process(lowCutFilter[0].process(yL));
        yR = highCutFilter[1].process(lowCutFilter[1].process(yR));

        if (tiltOn) {
            const float loL = tiltFilter[0].process(yL);
            const float loR = tiltFilter[1].process(yR);
            yL = (yL - loL) * block.tiltHigh + loL * block.tiltLow;
            yR = (yR - loR) * block.tiltHigh + loR * block.tiltLow;
        }

        if (params.fxType != 0) {
            advancePhase(fxPhase[0], block.fxIncrement);
            advancePhase(fxPhase[1], block.fxIncrement);
            const float sL = floatSine(chainTwoPi * fxPhase[0]);
            switch (params.fxType) {
            case 1: // chorus: the sides sweep in opposite directions
                fxLine[0].push(yL);
                fxLine[1].push(yR);
                yL = 0.55f * fxLine[0].read(block.fxCentre + block.fxSweep * sL) + 0.65f * yL;
                yR = 0.55f * fxLine[1].read(block.fxCentre - block.fxSweep * sL) + 0.65f * yR;
                break;
            case 2: { // vibrato: wet only, the right LFO a quarter cycle ahead
                fxLine[0].push(yL);
                fxLine[1].push(yR);
                const float sR = floatSine(chainTwoPi * fxPhase[1]);
                yL = fxLine[0].read(block.fxCentre + block.fxSweep * sL);
                yR = fxLine[1].read(block.fxCentre + block.fxSweep * sR);
                break;
            }
            case 3: // tremolo: the channels move in opposite directions
                yL *= 1.0f - 0.5f * params.fxDepth * (1.0f + sL);
                yR *= 1.0f - 0.5f * params.fxDepth * (1.0f - sL);
                break;
            case 4: { // tape: wow from the shared LFO plus a fixed flutter
                fxLine[0].push(yL);
                fxLine[1].push(yR);
                advancePhase(flutterPhase, flutterIncrement);
                const float fl = floatSine(chainTwoPi * flutterPhase);
                const float delay = block.fxCentre + block.fxSweep * (sL + 0.15f * fl);
                yL = softClip(1.1f * fxLine[0].read(delay));
                yR = softClip(1.1f * fxLine[1].read(delay));
                break;
            }
            default: break;
            }
        }

        const float mid = (yL + yR) * 0.5f;
        const float side = (yL - yR) * 0.5f * params.width;
        yL = mid + side;
        yR = mid - side;

        if (duckOn) {
            const float e = std::max(std::fabs(xR), std::fabs(xL));
            if (e > duckEnvelope)
                duckEnvelope = e;
            else
                duckEnvelope += (e - duckEnvelope) * block.duckRelease;
            const float gain = 1.0f - params.duck * std::min(std::max(6.0f * duckEnvelope, 0.0f), 1.0f);
            yL *= gain;
            yR *= gain;
        }

        yL = softClip(yL);
        yR = softClip(yR);

        // Mix: dry and wet both at full level at mix 0.5; bypass brings the dry to unity.
        const float m = clamp01(mixMoves ? mixSmoother.step() : mixSmoother.current);
        const float o = outputMoves ? outputSmoother.step() : outputSmoother.current;
        float dry = params.killDry ? 0.0f : std::min(2.0f * (1.0f - m), 1.0f);
        dry = dry * o;
        dry = dry + (1.0f - dry) * b;
        const float wet = o * std::min(2.0f * m, 1.0f) * (params.trails ? 1.0f : 1.0f - b);
        float outL = xL * dry + yL * wet;
        float outR = xR * dry + yR * wet;

        if (!std::isfinite(outL) || !std::isfinite(outR)) {
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            // Wind back what ran ahead of this sample and is kept by reset.
            const int ahead = numSamples - 1 - i;
            if (currentInBlocks)
                current.takeBack(ahead);
            if (fadingInBlock > 0)
                algorithms[fading]->takeBack(fadingInBlock - std::min(fadingInBlock, i + 1));
            for (DelayLine& line : echoLine)
                line.writeIndex = (line.writeIndex - ahead) & line.mask;
            bypassSmoother.current = s.bypass[i];
            inputSmoother.current = s.input[i];
            predelaySmoother.current = s.predelay[i];
            reset();
            return i + 1;
        }
        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }
    return numSamples;
}

} // namespace oq
