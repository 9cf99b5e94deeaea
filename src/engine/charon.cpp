#include "engine/charon.h"

#include "engine/cubic4.h"
#include "engine/delay_tables.h"

namespace oq {

void Charon::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::nave, 2.2f);
    for (DelayLine& line : bloomDiffusers)
        line.prepare((int) (0.18 * rate) + 64);
    positionsBloom = std::numeric_limits<float>::quiet_NaN(); // new buffers, new positions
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
    if (!(bloom == positionsBloom && sampleRate == positionsRate)) {
        const float spread = 0.95f * bloom + 0.05f;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 3; ++j) {
                const float d = spread * (channelFactor[c] * stageSeconds[j] * sampleRate) + 4.0f;
                positions[3 * c + j] = bloomDiffusers[3 * c + j].position(d);
                fractions[3 * c + j] = positions[3 * c + j].f;
            }
        positionsBloom = bloom;
        positionsRate = sampleRate;
    }

    // All six read before any is written, four and two at a time; the
    // last two lanes of the second group repeat line 5 and are not used.
    alignas(16) float v[8];
    const DelayLine* const d = bloomDiffusers;
    const DelayLine::Position* const p = positions;
    _mm_store_ps(v, cubic4(tapsOf(d[0], p[0].c), tapsOf(d[1], p[1].c), tapsOf(d[2], p[2].c), tapsOf(d[3], p[3].c),
                           _mm_load_ps(fractions)));
    _mm_store_ps(v + 4, cubic4(tapsOf(d[4], p[4].c), tapsOf(d[5], p[5].c), tapsOf(d[5], p[5].c),
                               tapsOf(d[5], p[5].c), _mm_load_ps(fractions + 4)));
    float x[2] = { inL, inR };
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) {
            const int k = 3 * c + j;
            const float s = x[c] + g * v[k];
            bloomDiffusers[k].push(s);
            x[c] = v[k] - g * s;
        }
    fdn.process(x[0], x[1], outL, outR);
}

} // namespace oq
