/*
 * Reverse reverb built from an eight-line Fdn whose stereo output is written into two reverse
 * delay lines. playBack reads those lines with two windowed heads. processBlock runs the network
 * over the whole block first and then plays back in place. It records the block's length and
 * starting window so that takeBack can rewind the lines' write positions and recompute the window
 * glide for the samples kept.
 */
#include "engine/mirror.h"

#include "engine/curves.h"
#include "engine/delay_tables.h"
#include "engine/maths.h"

#include <cmath>

namespace oq {

void Mirror::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::hall, 2.6f);
    // 4.4 s holds two of the longest windows.
    const int maxDelay = (int) (4.4 * (double) sampleRate);
    reverseLines[0].prepare(maxDelay);
    reverseLines[1].prepare(maxDelay);
}

void Mirror::reset()
{
    fdn.reset();
    reverseLines[0].clear();
    reverseLines[1].clear();
    rampPhase = 0.0f;
}

void Mirror::set(const AlgoParams& p)
{
    fdn.set(p.decaySeconds, 1.4f * p.size + 0.8f, p.dampHz, p.lowMult, p.modDepth, p.modRate, p.charB,
            p.freeze);
    // Clamped: outside 0 .. 1 the window could be driven through zero.
    targetWindow = curves::mirrorWindowSeconds(p.charA) * sampleRate;
}

void Mirror::process(float inL, float inR, float& outL, float& outR)
{
    float fL, fR;
    fdn.process(inL, inR, fL, fR);
    playBack(fL, fR, outL, outR);
}

void Mirror::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockStartWindow = window;
    blockLength = numSamples;
    fdn.processBlock(inL, inR, outL, outR, numSamples);
    // The in-place call is fine because playBack reads fL and fR before writing outL and outR.
    for (int i = 0; i < numSamples; ++i)
        playBack(outL[i], outR[i], outL[i], outR[i]);
}

void Mirror::takeBack(int numSamples)
{
    // reset restarts the ramp; the window's glide and the write positions stay.
    const int kept = blockLength - numSamples;
    fdn.rewind(blockLength, kept);
    window = blockStartWindow;
    for (int t = 0; t < kept; ++t)
        window += (targetWindow - window) * 0.0005f;
    for (DelayLine& line : reverseLines)
        line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    blockLength = kept;
}

void Mirror::playBack(float fL, float fR, float& outL, float& outR) noexcept
{
    reverseLines[0].push(fL);
    reverseLines[1].push(fR);

    window += (targetWindow - window) * 0.0005f;
    // One ramp cycle takes window samples.
    rampPhase += 1.0f / window;
    if (rampPhase >= 1.0f)
        rampPhase -= 1.0f;

    // Each head's delay grows by two samples per sample: it runs backwards
    // through the recording at normal speed.
    const float a = rampPhase;
    float b = rampPhase + 0.5f;
    if (b >= 1.0f)
        b -= 1.0f;
    // Over one cycle a head's delay sweeps from 2 to 2 * window + 2: 2 to 48002 samples for the
    // default 24000.
    const float delayA = 2.0f * window * a + 2.0f;
    const float delayB = 2.0f * window * b + 2.0f;
    // A head's weight is zero at the phase where its delay jumps back.
    const float weightA = std::sin(piF * a);
    const float weightB = std::sin(piF * b);

    outL = 1.1f * (reverseLines[0].read(delayA) * weightA + reverseLines[0].read(delayB) * weightB) + 0.12f * fL;
    outR = 1.1f * (reverseLines[1].read(delayA) * weightA + reverseLines[1].read(delayB) * weightB) + 0.12f * fR;
}

} // namespace oq
