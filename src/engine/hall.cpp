/*
 * Runs the hall: a mono mix of the input drives the early reflections, half of their output joins
 * the dry input into the network, and the reflections are added to the network's output at
 * earlyLevel. processBlock marks the network's block start so takeBack can wind back the network
 * and the reflections' write index.
 */
#include "engine/hall.h"

#include "engine/delay_tables.h"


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
    // Size 0 gives 0.8 and size 1 gives 2.4; the reflections get a further 1.4, so 1.12 to 3.36.
    sizeScale = 1.6f * p.size + 0.8f;
    earlyLevel = p.charA;
    fdn.set(p.decaySeconds, sizeScale, p.dampHz, p.lowMult, p.modDepth, p.modRate, p.charB, p.freeze);
    frozen = p.freeze;
}

void Hall::process(float inL, float inR, float& outL, float& outR)
{
    // Frozen, the reflections are fed silence, so nothing new enters the tank through them.
    const float m = frozen ? 0.0f : 0.5f * (inL + inR);
    float eL, eR;
    // Tone 0.7 puts the reflections' low-pass at about 8.5 kHz.
    reflections.process(m, 1.4f * sizeScale, 0.7f, eL, eR);
    float fL, fR;
    fdn.process(inL + 0.5f * eL, inR + 0.5f * eR, fL, fR);
    outL = fL + earlyLevel * eL;
    outR = fR + earlyLevel * eR;
}

void Hall::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    reflectionsThenNetwork(reflections, frozen, 1.4f * sizeScale, 0.7f, inL, inR, outL, outR, numSamples,
                           [this](const float* l, const float* r, const float* eL, const float* eR, float* oL,
                                  float* oR, int n) {
                               // The stretch n must fit these 256-sample buffers; a null input
                               // counts as silence.
                               alignas(16) float netL[256], netR[256];
                               for (int j = 0; j < n; ++j) {
                                   netL[j] = (l != nullptr ? l[j] : 0.0f) + 0.5f * eL[j];
                                   netR[j] = (r != nullptr ? r[j] : 0.0f) + 0.5f * eR[j];
                               }
                               fdn.processBlock(netL, netR, oL, oR, n);
                               for (int j = 0; j < n; ++j) {
                                   oL[j] = oL[j] + earlyLevel * eL[j];
                                   oR[j] = oR[j] + earlyLevel * eR[j];
                               }
                           });
}

void Hall::takeBack(int numSamples)
{
    // The network returns to where it stood after the kept samples of this block.
    fdn.rewind(blockLength, blockLength - numSamples);
    DelayLine& line = reflections.line;
    // The reflections' write index steps back numSamples places, wrapped through the mask.
    line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    // What is left of the block is what a later takeBack measures from.
    blockLength -= numSamples;
}

} // namespace oq
