/*
 * Builds a room from early reflections driven by a mono mix, which feed an 8-line network together
 * with the dry stereo input. The output mixes the network at 0.8 with the reflections at
 * earlyLevel. set maps size, charA and charB onto the reflection spacing, the reflection level and
 * the network damping. processBlock routes work through reflectionsThenNetwork, and takeBack steps
 * both the network and the reflection line back by the dropped samples.
 */
#include "engine/room.h"

#include "engine/delay_tables.h"


namespace oq {

void Room::prepare(double rate)
{
    fdn.prepare(rate, ms::room, 1.8f);
    reflections.prepare(rate);
}

void Room::reset()
{
    fdn.reset();
    reflections.reset();
}

void Room::set(const AlgoParams& p)
{
    // Linear in size: 0 gives 0.5 and 1 gives 1.6; the reflections use 0.8 of this.
    sizeScale = 1.1f * p.size + 0.5f;
    earlyLevel = 1.2f * p.charA + 0.2f;
    walls = p.charB;
    // The damping frequency is scaled by 0.4 at charB 0 and by 1.1 at charB 1, so brighter walls
    // also brighten the network.
    fdn.set(p.decaySeconds, sizeScale, p.dampHz * (0.7f * p.charB + 0.4f), p.lowMult, 0.6f * p.modDepth,
            p.modRate, 0.75f, p.freeze);
    frozen = p.freeze;
}

void Room::process(float inL, float inR, float& outL, float& outR)
{
    // While frozen, the reflections receive no new input.
    const float m = frozen ? 0.0f : 0.5f * (inL + inR);
    float eL, eR;
    reflections.process(m, 0.8f * sizeScale, walls, eL, eR);
    float fL, fR;
    fdn.process(inL + eL, inR + eR, fL, fR);
    outL = 0.8f * fL + earlyLevel * eL;
    outR = 0.8f * fR + earlyLevel * eR;
}

void Room::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    reflectionsThenNetwork(reflections, frozen, 0.8f * sizeScale, walls, inL, inR, outL, outR, numSamples,
                           [this](const float* l, const float* r, const float* eL, const float* eR, float* oL,
                                  float* oR, int n) {
                               // The network inputs live in 256-sample buffers, so each piece
                               // handed to this lambda must be at most 256 samples long; a null
                               // input channel counts as silence.
                               alignas(16) float netL[256], netR[256];
                               for (int j = 0; j < n; ++j) {
                                   netL[j] = (l != nullptr ? l[j] : 0.0f) + eL[j];
                                   netR[j] = (r != nullptr ? r[j] : 0.0f) + eR[j];
                               }
                               fdn.processBlock(netL, netR, oL, oR, n);
                               for (int j = 0; j < n; ++j) {
                                   oL[j] = 0.8f * oL[j] + earlyLevel * eL[j];
                                   oR[j] = 0.8f * oR[j] + earlyLevel * eR[j];
                               }
                           });
}

void Room::takeBack(int numSamples)
{
    // Example: after a 64-sample block with 16 taken back, the network is rewound to 48 samples
    // into the block.
    fdn.rewind(blockLength, blockLength - numSamples);
    DelayLine& line = reflections.line;
    // Masking with line.mask wraps the write index when it steps back past zero.
    line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    blockLength -= numSamples;
}

} // namespace oq
