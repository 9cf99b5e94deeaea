#include "engine/charon.h"

#include "engine/allpass.h"
#include "engine/delay_tables.h"

namespace oq {

void Charon::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::nave, 2.2f);
    for (DelayLine& line : bloomDiffusers)
        line.prepare((int) (0.18 * rate) + 64);
}

void Charon::reset()
{
    fdn.reset();
    for (DelayLine& line : bloomDiffusers)
        line.clear();
}

void Charon::set(const AlgoParams& p)
{
    fdn.set(p.decaySeconds, 1.2f * p.size + 0.8f, p.dampHz, p.lowMult, p.modDepth, 0.7f * p.modRate, p.charB,
            p.freeze);
    bloom = p.charA;
}

void Charon::process(float inL, float inR, float& outL, float& outR)
{
    const float g = 0.5f * bloom + 0.25f;
    const float spread = 0.95f * bloom + 0.05f;
    float x[2] = { inL, inR };
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) {
            const float d = spread * (channelFactor[c] * stageSeconds[j] * sampleRate) + 4.0f;
            x[c] = allpass(bloomDiffusers[3 * c + j], d, g, x[c]);
        }
    fdn.process(x[0], x[1], outL, outR);
}

} // namespace oq
