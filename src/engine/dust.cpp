#include "engine/dust.h"

#include "engine/cubic4.h"
#include "engine/delay_tables.h"
#include "engine/maths.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace oq {

namespace {

// Sum of the cubic reads of the two input lines at one delay. They are
// prepared and pushed together, so one clamped position serves both, and
// the two reads run side by side.
inline float readSum(const DelayLine& a, const DelayLine& b, float d) noexcept
{
    assert(a.mask == b.mask && a.writeIndex == b.writeIndex);
    const DelayLine::Position p = a.position(d);
    const __m128 ta = tapsOf(a, p.c);
    alignas(16) float v[4];
    _mm_store_ps(v, cubic4(ta, tapsOf(b, p.c), ta, ta, _mm_set1_ps(p.f)));
    return v[0] + v[1];
}

} // namespace

void Dust::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::hall, 2.6f);
    // 3.2 s covers the longest start, 1.5 s + 1.4 * 0.25 s.
    const int maxDelay = (int) (3.2 * (double) sampleRate);
    inputLines[0].prepare(maxDelay);
    inputLines[1].prepare(maxDelay);
    cloudGain = normaliser();
    reset();
}

void Dust::reset()
{
    fdn.reset();
    inputLines[0].clear();
    inputLines[1].clear();
    for (Grain& g : grains)
        g.active = false;
    spawnCounter = 0; // the first sample after a reset starts a grain
}

void Dust::set(const AlgoParams& p)
{
    fdn.set(p.decaySeconds, 1.6f * p.size + 0.8f, p.dampHz, p.lowMult, p.modDepth, p.modRate, 0.8f, p.freeze);
    // Clamped: outside 0 .. 1 the density could reach zero.
    const float charA = clamp01(p.charA);
    const float charB = clamp01(p.charB);
    grainLen = (0.23f * charA + 0.02f) * sampleRate;
    density = 56.0f * charB + 4.0f;
    spread = (1.4f * charB + 0.1f) * sampleRate;
    frozen = p.freeze;
    cloudGain = normaliser();
}

float Dust::normaliser() const noexcept
{
    return 1.4f / std::sqrt(std::max(1.0f, density * grainLen / sampleRate));
}

void Dust::startGrain() noexcept
{
    const float u = nextRandom();
    // Between half and one and a half mean intervals.
    spawnCounter = (int) ((u + 0.5f) * sampleRate / density);

    Grain* g = nullptr;
    for (Grain& slot : grains)
        if (!slot.active) {
            g = &slot;
            break;
        }
    if (g == nullptr)
        return; // all slots busy: this start is skipped, not queued

    g->active = true;
    g->length = (0.8f * nextRandom() + 0.6f) * grainLen;
    g->start = nextRandom() * spread + g->length + 2.0f;
    g->age = 0.0f;
    g->rate = 1.0f + 0.006f * (2.0f * nextRandom() - 1.0f);
    const float pan = (2.0f * nextRandom() - 1.0f) * 0.9f;
    const float angle = (std::min(std::max(pan, -1.0f), 1.0f) + 1.0f) * piF / 4.0f;
    g->gainL = std::cos(angle);
    g->gainR = std::sin(angle);
}

void Dust::playGrains(float& sL, float& sR) noexcept
{
    for (Grain& g : grains) {
        if (!g.active)
            continue;
        const float e = std::sin(piF * g.age / g.length);
        const float d = std::max(1.0f, g.start + g.age * (1.0f - g.rate));
        const float m = 0.5f * readSum(inputLines[0], inputLines[1], d) * e * e;
        sL += m * g.gainL;
        sR += m * g.gainR;
        g.age += 1.0f;
        if (g.age >= g.length)
            g.active = false;
    }
}

void Dust::process(float inL, float inR, float& outL, float& outR)
{
    inputLines[0].push(inL);
    inputLines[1].push(inR);

    if (!frozen) {
        const int before = spawnCounter;
        --spawnCounter;
        if (before <= 1)
            startGrain();
    }

    float sL = 0.0f;
    float sR = 0.0f;
    playGrains(sL, sR);

    const float k = cloudGain;
    const float gL = sL * k;
    const float gR = sR * k;

    // The dry input reaches the network only through the grains.
    float fL, fR;
    fdn.process(gL, gR, fL, fR);
    outL = 0.55f * gL + fL;
    outR = 0.55f * gR + fR;
}

} // namespace oq
