// The per-sample effect chain around the algorithm.
#include "engine/engine.h"
#include "engine/cubic4.h"
#include "engine/curves.h"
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
    b.threshold = std::pow(10.0f, curves::compressThresholdDb(params.compress) / 20.0f);
    b.makeup = 1.0f / std::pow(b.threshold, 0.4f);
    b.attack = 1.0f - std::exp(-1.0f / (0.004f * sr));
    b.release = 1.0f - std::exp(-1.0f / (0.15f * sr));
    b.duckRelease = 1.0f - std::exp(-1.0f / (curves::duckReleaseSeconds(params.duckRelease) * sr));
    b.driveGain = 1.0f + 9.0f * params.drive * params.drive;
    b.driveDivisor = 0.25f * b.driveGain + 0.5f;
    b.tiltHigh = 1.0f + params.tilt / 2.0f;
    b.tiltLow = 1.0f - params.tilt / 2.0f;
    b.fxIncrement = curves::fxRateHz(params.fxRate) / sr;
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

// The pre-delay with its ping-pong echo over a span whose wet input is in
// span.wetL/R: each line is fed the other's clipped return. Leaves the
// reads in span.delayedL/R.
void Engine::runEcho(int numSamples, float amount, bool predelayMoves) noexcept
{
    Span& s = span;
    const float sr = sampleRate;
    const DelayLine::Position resting = echoLine[0].position(predelaySmoother.current * 0.001f * sr);
    // Reads that reach only behind the span's pushes can all come first,
    // four samples at a time, and the pushes follow as one block.
    if (!predelayMoves && echoLine[0].full() && echoLine[1].full() && resting.c >= numSamples + 2) {
        for (int i = 0; i < numSamples; i += 4) {
            storeAligned(s.delayedL + i, cubicAhead4(echoLine[0], resting, i + 1));
            storeAligned(s.delayedR + i, cubicAhead4(echoLine[1], resting, i + 1));
        }
        // feed[i] is the return heard by sample i's push: the previous sample's.
        s.feedL[0] = echoFeedback[0];
        s.feedR[0] = echoFeedback[1];
        for (int i = 0; i < numSamples; i += 4) {
            store(s.feedL + i + 1, softClip4(loadAligned<4>(s.delayedR + i)));
            store(s.feedR + i + 1, softClip4(loadAligned<4>(s.delayedL + i)));
        }
        for (int i = 0; i < numSamples; i += 4) {
            storeAligned(s.wetL + i, loadAligned<4>(s.wetL + i) + load<4>(s.feedL + i) * amount);
            storeAligned(s.wetR + i, loadAligned<4>(s.wetR + i) + load<4>(s.feedR + i) * amount);
        }
        echoLine[0].pushBlock(s.wetL, numSamples);
        echoLine[1].pushBlock(s.wetR, numSamples);
        echoFeedback[0] = s.feedL[numSamples];
        echoFeedback[1] = s.feedR[numSamples];
        return;
    }
    for (int i = 0; i < numSamples; ++i) {
        const DelayLine::Position d = predelayMoves ? echoLine[0].position(s.predelay[i] * 0.001f * sr) : resting;
        echoLine[0].push(s.wetL[i] + echoFeedback[0] * amount);
        echoLine[1].push(s.wetR[i] + echoFeedback[1] * amount);
        // Both reads at once, in the two low lanes.
        const Four left4 = tapsOf(echoLine[0], d.c);
        const Four read = cubic4(left4, tapsOf(echoLine[1], d.c), left4, left4, splat<Four>(d.f));
        echoFeedback[0] = softClip(read[1]);
        echoFeedback[1] = softClip(read[0]);
        s.delayedL[i] = read[0];
        s.delayedR[i] = read[1];
    }
}

// The modulation effect for one sample, left and right side by side.
Four Engine::runEffect(Four y, const EngineParams& params, const ChainBlock& block) noexcept
{
    const int type = params.fxType;
    advancePhase(fxPhase[0], block.fxIncrement);
    advancePhase(fxPhase[1], block.fxIncrement);
    if (type == 4)
        advancePhase(flutterPhase, 6.8f / sampleRate);
    // Both sines at once: the shared LFO, and the right one or the flutter.
    const Four sines =
        floatSines<2>(Doubles<2>{ chainTwoPi * fxPhase[0], chainTwoPi * (type == 4 ? flutterPhase : fxPhase[1]) });
    const float sL = sines[0];
    if (type == 3) { // tremolo: the channels move in opposite directions
        return Four{ y[0] * (1.0f - 0.5f * params.fxDepth * (1.0f + sL)),
                     y[1] * (1.0f - 0.5f * params.fxDepth * (1.0f - sL)), 0.0f, 0.0f };
    }
    if (type != 1 && type != 2 && type != 4)
        return y;

    fxLine[0].push(y[0]);
    fxLine[1].push(y[1]);
    float delayL, delayR;
    switch (type) {
    case 1: // chorus: the sides sweep in opposite directions
        delayL = block.fxCentre + block.fxSweep * sL;
        delayR = block.fxCentre - block.fxSweep * sL;
        break;
    case 2: // vibrato: wet only, the right LFO a quarter cycle ahead
        delayL = block.fxCentre + block.fxSweep * sL;
        delayR = block.fxCentre + block.fxSweep * sines[1];
        break;
    default: // tape: wow from the shared LFO plus a fixed flutter
        delayL = delayR = block.fxCentre + block.fxSweep * (sL + 0.15f * sines[1]);
        break;
    }
    // Both reads at once, in the two low lanes.
    const DelayLine::Position pL = fxLine[0].position(delayL);
    const DelayLine::Position pR = fxLine[1].position(delayR);
    const Four left4 = tapsOf(fxLine[0], pL.c);
    const Four read = cubic4(left4, tapsOf(fxLine[1], pR.c), left4, left4, Four{ pL.f, pR.f, pL.f, pL.f });
    if (type == 1)
        return 0.55f * read + 0.65f * y;
    if (type == 2)
        return read;
    return softClip4(1.1f * read);
}

// The chain in three passes over up to maxSpan samples: the stages in front
// of the algorithm, the algorithms that run in blocks, then the rest sample
// by sample, left and right side by side in one register. The front stages
// never hear the algorithm, so the order of the arithmetic is that of one
// pass per sample. Returns how many samples were finished: all of them, or
// up to and including one whose output was not finite, after which
// everything is reset and the caller goes on from the next sample.
int Engine::runSpan(float* left, float* right, int numSamples, const EngineParams& params,
                    const ChainBlock& block) noexcept
{
    const bool compressOn = params.compress > 0.001f;
    const bool driveOn = params.drive > 0.001f;
    const bool tiltOn = std::fabs(params.tilt) > 0.001f;
    const bool duckOn = params.duck > 0.001f;

    // Smoothers at rest keep their value for the whole span.
    const bool bypassMoves = !bypassSmoother.settled();
    const bool inputMoves = !inputSmoother.settled();
    const bool predelayMoves = !predelaySmoother.settled();
    const bool mixMoves = !mixSmoother.settled();
    const bool outputMoves = !outputSmoother.settled();

    Span& s = span;
    if (!bypassMoves && !inputMoves && !predelayMoves && !compressOn && !driveOn) {
        // Input gain; bypass fades the wet path's input to silence.
        const float g = inputSmoother.current * (1.0f - bypassSmoother.current);
        const float* const r = right != nullptr ? right : left;
        for (int i = 0; i < numSamples; ++i) {
            s.wetL[i] = left[i] * g;
            s.wetR[i] = r[i] * g;
        }
    } else {
        for (int i = 0; i < numSamples; ++i) {
            const float xL = left[i];
            const float xR = right != nullptr ? right[i] : xL;

            const float b = bypassMoves ? bypassSmoother.step() : bypassSmoother.current;
            const float gi = inputMoves ? inputSmoother.step() : inputSmoother.current;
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

            s.wetL[i] = wL;
            s.wetR[i] = wR;
            // The smoothers' values after each sample, to wind them back to
            // a sample whose output was not finite.
            s.bypass[i] = b;
            s.input[i] = gi;
            s.predelay[i] = predelayMoves ? predelaySmoother.step() : predelaySmoother.current;
        }
    }
    runEcho(numSamples, params.echo, predelayMoves);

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

    BiquadPair lowCut(lowCutFilter);
    BiquadPair highCut(highCutFilter);
    OnePolePair tilt(tiltFilter);
    const float trimCurrent = trim[currentAlgorithm];
    const Ints<4> negateRight = { 0, -2147483647 - 1, 0, 0 };
    const bool gainsMove = mixMoves || outputMoves || bypassMoves;
    float dry = 0.0f, wet = 0.0f;
    // Mix: dry and wet both at full level at mix 0.5; bypass brings the dry to unity.
    auto mixGains = [&](float b) {
        const float m = clamp01(mixMoves ? mixSmoother.step() : mixSmoother.current);
        const float o = outputMoves ? outputSmoother.step() : outputSmoother.current;
        dry = params.killDry ? 0.0f : std::min(2.0f * (1.0f - m), 1.0f);
        dry = dry * o;
        dry = dry + (1.0f - dry) * b;
        wet = o * std::min(2.0f * m, 1.0f) * (params.trails ? 1.0f : 1.0f - b);
    };
    if (!gainsMove)
        mixGains(bypassSmoother.current);

    int finished = numSamples;
    bool guarded = false;
    for (int i = 0; i < numSamples; ++i) {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;
        const Four x = { xL, xR, 0.0f, 0.0f };

        // Algorithm, crossfade and decay normaliser.
        Four y;
        if (currentInBlocks) {
            y = Four{ s.currentL[i], s.currentR[i], 0.0f, 0.0f };
        } else {
            float yL = 0.0f, yR = 0.0f;
            current.process(s.delayedL[i], s.delayedR[i], yL, yR);
            y = Four{ yL, yR, 0.0f, 0.0f };
        }
        y = y * trimCurrent;
        if (previousAlgorithm >= 0) {
            float pL = 0.0f, pR = 0.0f;
            if (fadingInBlock > 0) {
                pL = s.previousL[i];
                pR = s.previousR[i];
            } else {
                algorithms[previousAlgorithm]->process(0.0f, 0.0f, pL, pR);
            }
            const Four p = Four{ pL, pR, 0.0f, 0.0f } * trim[previousAlgorithm];
            const float k = 1.0f - (float) crossfadeCount / (float) block.crossfadeLength;
            y = p * k + y * (1.0f - k);
            if (++crossfadeCount >= block.crossfadeLength)
                previousAlgorithm = -1;
        }
        y = y * block.decayNormaliser;

        y = highCut.process(lowCut.process(y));

        if (tiltOn) {
            const Four lo = tilt.process(y);
            y = (y - lo) * block.tiltHigh + lo * block.tiltLow;
        }

        if (params.fxType != 0)
            y = runEffect(y, params, block);

        // Width: mid + side left, mid - side right (adding the negated side
        // is the subtraction, to the bit).
        const Four swapped = __builtin_shufflevector(y, y, 1, 0, 2, 3);
        const Four mid = (y + swapped) * 0.5f;
        const Four side = (y - swapped) * 0.5f * params.width;
        y = __builtin_shufflevector(mid, mid, 0, 0, 0, 0) +
            flipSigns(__builtin_shufflevector(side, side, 0, 0, 0, 0), negateRight);

        if (duckOn) {
            const float e = std::max(std::fabs(xR), std::fabs(xL));
            if (e > duckEnvelope)
                duckEnvelope = e;
            else
                duckEnvelope += (e - duckEnvelope) * block.duckRelease;
            const float gain = 1.0f - params.duck * std::min(std::max(6.0f * duckEnvelope, 0.0f), 1.0f);
            y = y * gain;
        }

        y = softClip4(y);

        if (gainsMove)
            mixGains(bypassMoves ? s.bypass[i] : bypassSmoother.current);
        const Four out = x * dry + y * wet;

        // x - x is 0 for a finite x and NaN for anything else.
        if ((laneBits(out - out != 0.0f) & 3) != 0) {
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
            if (bypassMoves)
                bypassSmoother.current = s.bypass[i];
            if (inputMoves)
                inputSmoother.current = s.input[i];
            if (predelayMoves)
                predelaySmoother.current = s.predelay[i];
            finished = i + 1;
            guarded = true;
            break;
        }
        left[i] = out[0];
        if (right != nullptr)
            right[i] = out[1];
    }
    lowCut.store(lowCutFilter);
    highCut.store(highCutFilter);
    tilt.store(tiltFilter);
    // The span's last sample may be the one that failed: test the flag, not the count.
    if (guarded)
        reset();
    return finished;
}

} // namespace oq
