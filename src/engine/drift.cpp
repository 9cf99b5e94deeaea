/*
 * Runs a modulated eight-line network on the hall lengths, then passes each output sample through
 * a per-channel tape delay, a soft clip and a low-pass. Call prepare before set, because the wow
 * depth and the filter cutoff both use the sample rate. processBlock saves both phases and the
 * block length so that takeBack can undo its last samples.
 */
#include "engine/drift.h"

#include "engine/delay_tables.h"
#include "engine/maths.h"
#include "engine/soft_clip.h"

#include <algorithm>
#include <cmath>

namespace oq {

void Drift::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::hall, 2.6f);
    // 60 ms: the widest swing reaches 24 ms.
    const int maxDelay = (int) (0.06 * (double) sampleRate);
    tapeLines[0].prepare(maxDelay);
    tapeLines[1].prepare(maxDelay);
}

void Drift::reset()
{
    fdn.reset();
    tapeLines[0].clear();
    tapeLines[1].clear();
    toneFilter[0].clear();
    toneFilter[1].clear();
}

void Drift::set(const AlgoParams& p)
{
    // Always modulated at least half-depth, slower than the shared rate.
    fdn.set(p.decaySeconds, 1.6f * p.size + 0.8f, p.dampHz, p.lowMult, std::min(p.modDepth + 0.5f, 1.0f),
            0.6f * p.modRate, 0.7f, p.freeze);
    // Clamped: outside 0 .. 1 the saturation could divide by zero.
    const float charA = clamp01(p.charA);
    const float charB = clamp01(p.charB);
    wowDepth = 0.006f * charA * sampleRate;
    age = charB;
    // Cutoff falls as charB rises: 14000 Hz at 0 and 2240 Hz at 1, held below 0.45 of the rate.
    const float hz = std::clamp(14000.0f * std::pow(0.16f, charB), 10.0f, 0.45f * sampleRate);
    toneFilter[0].setLowPass(hz, sampleRate, 1.2f);
    toneFilter[1].setLowPass(hz, sampleRate, 1.2f);
}

void Drift::process(float inL, float inR, float& outL, float& outR)
{
    float fL, fR;
    fdn.process(inL, inR, fL, fR);
    playTape(fL, fR, outL, outR);
}

void Drift::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    // Phases at block start, so takeBack can replay only the kept samples.
    blockStartWow = wowPhase;
    blockStartFlutter = flutterPhase;
    blockLength = numSamples;
    fdn.processBlock(inL, inR, outL, outR, numSamples);
    for (int i = 0; i < numSamples; ++i)
        playTape(outL[i], outR[i], outL[i], outR[i]);
}

void Drift::takeBack(int numSamples)
{
    const int kept = blockLength - numSamples;
    fdn.rewind(blockLength, kept);
    wowPhase = blockStartWow;
    flutterPhase = blockStartFlutter;
    // Replays the kept samples with the same per-sample steps as playTape, so the phases match a
    // block that was never longer.
    for (int t = 0; t < kept; ++t) {
        advancePhase(wowPhase, 0.33f / sampleRate);
        advancePhase(flutterPhase, 6.3f / sampleRate);
    }
    for (DelayLine& line : tapeLines)
        line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    blockLength = kept;
}

void Drift::playTape(float fL, float fR, float& outL, float& outR) noexcept
{
    advancePhase(wowPhase, 0.33f / sampleRate);
    advancePhase(flutterPhase, 6.3f / sampleRate);
    const float w = floatSine(twoPi * wowPhase);
    const float f = floatSine(twoPi * flutterPhase);

    tapeLines[0].push(fL);
    tapeLines[1].push(fR);

    // Both sines lie in -1 .. 1, so d spans 12 ms to 12 ms + 2 * wowDepth. At 48 kHz with charA 1,
    // wowDepth is 288 and d runs from 576 to 1152 samples.
    const float d = 0.012f * sampleRate + wowDepth + (0.8f * w + 0.2f * f) * wowDepth;
    float rL = tapeLines[0].read(d);
    float rR = tapeLines[1].read(d);

    // Unity at low level; loud passages are pressed towards 1 / (0.6 k).
    const float k = 3.0f * age + 1.0f;
    // At age 0, k is 1 and the limit is 0.6. At age 1, k is 4 and the limit is 2.4.
    const float limit = k * 0.6f;
    rL = softClip(rL * k * 0.6f) / limit;
    rR = softClip(rR * k * 0.6f) / limit;

    outL = toneFilter[0].process(rL);
    outR = toneFilter[1].process(rR);
}

} // namespace oq
