#include "engine/hall.h"

#include "engine/delay_tables.h"

#include <algorithm>

namespace oq {

void Hall::prepare(double rate)
{
    fdn.prepare(rate, ms::hall, 2.6f);
    reflections.prepare(rate);
}

void Hall::reset()
{
    fdn.reset();
    reflections.reset();
}

void Hall::set(const AlgoParams& p)
{
    sizeScale = 1.6f * p.size + 0.8f;
    earlyLevel = p.charA;
    fdn.set(p.decaySeconds, sizeScale, p.dampHz, p.lowMult, p.modDepth, p.modRate, p.charB, p.freeze);
    frozen = p.freeze;
}

void Hall::process(float inL, float inR, float& outL, float& outR)
{
    const float m = frozen ? 0.0f : 0.5f * (inL + inR);
    float eL, eR;
    // Tone 0.7 puts the reflections' low-pass at about 8.5 kHz.
    reflections.process(m, 1.4f * sizeScale, 0.7f, eL, eR);
    float fL, fR;
    fdn.process(inL + 0.5f * eL, inR + 0.5f * eR, fL, fR);
    outL = fL + earlyLevel * eL;
    outR = fR + earlyLevel * eR;
}

// The reflections need only the block's input, so they run first for the
// whole block, four samples side by side; then the network sample by sample.
void Hall::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    constexpr int chunk = 256;
    alignas(16) float mono[chunk], eL[chunk], eR[chunk];
    for (int done = 0; done < numSamples; done += chunk) {
        const int n = std::min(chunk, numSamples - done);
        for (int j = 0; j < n; ++j) {
            const float l = inL != nullptr ? inL[done + j] : 0.0f;
            const float r = inR != nullptr ? inR[done + j] : 0.0f;
            mono[j] = frozen ? 0.0f : 0.5f * (l + r);
        }
        reflections.processBlock(mono, 1.4f * sizeScale, 0.7f, eL, eR, n);
        for (int j = 0; j < n; ++j) {
            const float l = inL != nullptr ? inL[done + j] : 0.0f;
            const float r = inR != nullptr ? inR[done + j] : 0.0f;
            float fL, fR;
            fdn.process(l + 0.5f * eL[j], r + 0.5f * eR[j], fL, fR);
            outL[done + j] = fL + earlyLevel * eL[j];
            outR[done + j] = fR + earlyLevel * eR[j];
        }
    }
}

void Hall::takeBack(int numSamples)
{
    fdn.rewind(blockLength, blockLength - numSamples);
    DelayLine& line = reflections.line;
    line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    blockLength -= numSamples;
}

} // namespace oq
