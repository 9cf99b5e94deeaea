#include "engine/gate.h"

#include "engine/curves.h"
#include "engine/delay_tables.h"

#include <algorithm>
#include <cmath>

namespace oq {

void Gate::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::room, 1.8f);
}

void Gate::reset()
{
    fdn.reset();
    holdCounter = 0;
    envelope = 0.0f;
    gateGain = 0.0f;
}

void Gate::set(const AlgoParams& p)
{
    // The network rings for at least 1.2 s so there is always a tail to cut.
    fdn.set(std::max(1.2f, p.decaySeconds), 0.8f * p.size + 0.8f, p.dampHz, p.lowMult, 0.4f * p.modDepth,
            p.modRate, 0.9f, p.freeze);
    // The curve clamps, so the hold time's integer conversion stays defined.
    holdSamples = (int) (curves::gateHoldSeconds(p.charA) * sampleRate);
    threshold = std::pow(10.0f, curves::gateThresholdDb(p.charB) / 20.0f);
    frozen = p.freeze;
}

float Gate::openGate(float inL, float inR) noexcept
{
    // The detector listens to the dry input, not to the reverb.
    envelope = std::max(std::max(envelope * 0.9995f, std::fabs(inL)), std::fabs(inR));
    if (envelope > threshold)
        holdCounter = holdSamples;
    else if (holdCounter > 0)
        --holdCounter;

    const float target = (holdCounter > 0 || frozen) ? 1.0f : 0.0f;
    const float c = target > gateGain ? 0.02f : 0.0025f;
    gateGain += (target - gateGain) * c;
    return gateGain;
}

void Gate::process(float inL, float inR, float& outL, float& outR)
{
    openGate(inL, inR);
    float fL, fR;
    fdn.process(inL, inR, fL, fR);
    outL = fL * gateGain * 1.3f;
    outR = fR * gateGain * 1.3f;
}

void Gate::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    constexpr int chunk = 256;
    float gains[chunk];
    for (int done = 0; done < numSamples; done += chunk) {
        const int n = std::min(numSamples - done, chunk);
        for (int i = 0; i < n; ++i) {
            const float l = inL != nullptr ? inL[done + i] : 0.0f;
            const float r = inR != nullptr ? inR[done + i] : 0.0f;
            gains[i] = openGate(l, r);
        }
        fdn.processBlock(inL != nullptr ? inL + done : nullptr, inR != nullptr ? inR + done : nullptr, outL + done,
                         outR + done, n);
        for (int i = 0; i < n; ++i) {
            outL[done + i] = outL[done + i] * gains[i] * 1.3f;
            outR[done + i] = outR[done + i] * gains[i] * 1.3f;
        }
    }
}

void Gate::takeBack(int numSamples)
{
    // reset clears the detector and the gate; only the network needs winding back.
    fdn.rewind(blockLength, blockLength - numSamples);
    blockLength -= numSamples;
}

} // namespace oq
