/*
 * Shimmer reverb: each sample the network takes the dry input plus the previous sample's feedback,
 * and its output, the only thing heard, goes through two pitch shifters whose result is limited
 * against the dry envelope, soft-clipped and scaled into the next feedback. The block path keeps
 * that per-sample order through processEach, since the network's input hangs on its own output.
 * takeBack rewinds the network, replays the shifters' phases and steps their write indices back.
 */
#include "engine/halo.h"

#include "engine/curves.h"
#include "engine/delay_tables.h"
#include "engine/maths.h"
#include "engine/soft_clip.h"

#include <algorithm>
#include <cmath>

namespace oq {

void Halo::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::hall, 2.6f);
    for (PitchShifter& s : shifters) {
        // A 70 ms window, 3360 samples at 48 kHz; the line holds two and a half windows plus 16
        // samples.
        s.window = (float) (0.07 * rate);
        s.line.prepare((int) (2.5f * s.window) + 16);
        s.phase = 0.0f;
    }
    // Release for a 50 ms time constant: about 0.000417 at 48 kHz.
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.05f * sampleRate));
}

void Halo::reset()
{
    fdn.reset();
    for (PitchShifter& s : shifters)
        s.line.clear();
    feedbackL = feedbackR = 0.0f;
    inputEnv = shiftedEnv = 0.0f;
}

void Halo::set(const AlgoParams& p)
{
    fdn.set(p.decaySeconds, 1.5f * p.size + 0.9f, p.dampHz, p.lowMult, p.modDepth, p.modRate, 0.7f, p.freeze);
    shimmer = 0.62f * p.charA;
    // A count of s semitones gives 2^(s/12): 12 gives 2, -12 gives 0.5.
    ratio = std::pow(2.0f, curves::haloSemitones[curves::haloInterval(p.charB)] / 12.0f);
    // Frozen, the dry envelope never falls, so the limit stays where it was; otherwise it falls by
    // 6.9 nepers (about 60 dB) over the decay time, with a 0.1 s floor.
    inputEnvCoeff = p.freeze ? 1.0f : std::exp(-6.9f / (std::max(p.decaySeconds, 0.1f) * sampleRate));
}

void Halo::process(float inL, float inR, float& outL, float& outR)
{
    float fL, fR;
    fdn.process(inL + feedbackL, inR + feedbackR, fL, fR);
    shimmerFrom(inL, inR, fL, fR);
    outL = fL;
    outR = fR;
}

void Halo::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    for (int c = 0; c < 2; ++c)
        blockStartPhase[c] = shifters[c].phase;
    auto input = [](const float* x, int i) { return x != nullptr ? x[i] : 0.0f; };
    fdn.processEach(
        numSamples,
        [&](int i, float& xL, float& xR) {
            xL = input(inL, i) + feedbackL;
            xR = input(inR, i) + feedbackR;
        },
        [&](int i, float fL, float fR) {
            shimmerFrom(input(inL, i), input(inR, i), fL, fR);
            outL[i] = fL;
            outR[i] = fR;
        });
}

void Halo::takeBack(int numSamples)
{
    // reset clears the feedback and the envelopes; the shifters' phases stay.
    const int kept = blockLength - numSamples;
    fdn.rewind(blockLength, kept);
    for (int c = 0; c < 2; ++c) {
        PitchShifter& s = shifters[c];
        // The phases are replayed from the block start over the kept samples at the current ratio,
        // as nothing else records where they stood.
        s.phase = blockStartPhase[c];
        for (int t = 0; t < kept; ++t)
            s.advance(ratio);
        s.line.writeIndex = (s.line.writeIndex - numSamples) & s.line.mask;
    }
    blockLength = kept;
}

void Halo::shimmerFrom(float inL, float inR, float fL, float fR) noexcept
{
    // A peak follower: it jumps to the louder channel and otherwise decays by inputEnvCoeff each
    // sample.
    const float e = std::max(std::fabs(inL), std::fabs(inR));
    if (e > inputEnv)
        inputEnv = e;
    else
        inputEnv *= inputEnvCoeff;

    float sL, sR;
    PitchShifter::processPair(shifters[0], shifters[1], fL, fR, ratio, sL, sR);

    const float es = std::max(std::fabs(sL), std::fabs(sR));
    if (es > shiftedEnv)
        shiftedEnv = es;
    else
        shiftedEnv += (es - shiftedEnv) * releaseCoeff;

    // The shimmer may not outgrow the dry signal's envelope by more than 2.5.
    if (shiftedEnv > 2.5f * inputEnv) {
        // For inputEnv 0.1 and shiftedEnv 0.5, k = 0.25 / 0.5 = 0.5, halving both channels.
        const float k = 2.5f * inputEnv / std::max(1e-9f, shiftedEnv);
        sL *= k;
        sR *= k;
    }

    // Kept for the next sample's network input, not this one's.
    feedbackL = softClip(sL) * shimmer;
    feedbackR = softClip(sR) * shimmer;
}

} // namespace oq
