#include "engine/dust.h"

#include "engine/cubic4.h"
#include "engine/curves.h"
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
// The lines as they stood at write position w with `filled` slots pushed.
inline float readSum(const DelayLine& a, const DelayLine& b, float d, int w, int filled) noexcept
{
    assert(a.mask == b.mask && a.writeIndex == b.writeIndex && a.filled == b.filled);
    const DelayLine::Position p = a.position(d);
    const Four ta = tapsAt(a, w, filled, p.c);
    const Four v = cubic4(ta, tapsAt(b, w, filled, p.c), ta, ta, splat<Four>(p.f));
    return v[0] + v[1];
}


} // namespace

void Dust::prepare(double rate)
{
    sampleRate = (float) rate;
    wide = useWideSimd();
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
    grainLen = curves::dustGrainSeconds(charA) * sampleRate;
    density = 56.0f * charB + 4.0f;
    spread = (1.4f * charB + 0.1f) * sampleRate;
    frozen = p.freeze;
    cloudGain = normaliser();
}

float Dust::normaliser() const noexcept
{
    return 1.4f / std::sqrt(std::max(1.0f, density * grainLen / sampleRate));
}

int Dust::startGrain(Grain& fresh, const int* busyUntil, int at) noexcept
{
    const float u = nextRandom();
    // Between half and one and a half mean intervals.
    spawnCounter = (int) ((u + 0.5f) * sampleRate / density);

    int k = 0;
    while (k < numGrains && (busyUntil != nullptr ? busyUntil[k] > at : grains[k].active))
        ++k;
    if (k == numGrains)
        return -1; // all slots busy: this start is skipped, not queued

    Grain* const g = &fresh;
    g->active = true;
    g->length = (0.8f * nextRandom() + 0.6f) * grainLen;
    g->start = nextRandom() * spread + g->length + 2.0f;
    g->age = 0.0f;
    g->rate = 1.0f + 0.006f * (2.0f * nextRandom() - 1.0f);
    const float pan = (2.0f * nextRandom() - 1.0f) * 0.9f;
    const float angle = (std::min(std::max(pan, -1.0f), 1.0f) + 1.0f) * piF / 4.0f;
    g->gainL = std::cos(angle);
    g->gainR = std::sin(angle);
    return k;
}

namespace {

// One sample of a grain: its level m from the sum of both lines' reads at
// delay d (readSum(d)); then it ages, and ends once its length is played.
template <class ReadSum>
float playOnce(Dust::Grain& g, ReadSum&& readSum) noexcept
{
    const float e = std::sin(piF * g.age / g.length);
    const float d = std::max(1.0f, g.start + g.age * (1.0f - g.rate));
    const float m = 0.5f * readSum(d) * e * e;
    g.age += 1.0f;
    if (g.age >= g.length)
        g.active = false;
    return m;
}

// How many more samples a grain plays: it plays once, then again while
// age + 1 < length (whole-number ages, so exact).
int playsLeft(const Dust::Grain& g) noexcept
{
    return std::max(1, (int) std::ceil((double) g.length - (double) g.age));
}

} // namespace

void Dust::playGrains(float& sL, float& sR) noexcept
{
    for (Grain& g : grains) {
        if (!g.active)
            continue;
        const DelayLine& a = inputLines[0];
        const float m = playOnce(g, [&](float d) { return readSum(a, inputLines[1], d, a.writeIndex, a.filled); });
        sL += m * g.gainL;
        sR += m * g.gainR;
    }
}

void Dust::process(float inL, float inR, float& outL, float& outR)
{
    inputLines[0].push(inL);
    inputLines[1].push(inR);

    if (!frozen) {
        const int before = spawnCounter;
        --spawnCounter;
        if (before <= 1) {
            Grain fresh;
            const int k = startGrain(fresh);
            if (k >= 0)
                grains[k] = fresh;
        }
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

void Dust::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    blockStartRng = rng;
    numDraws = 0;
    for (int done = 0; done < numSamples; done += maxChunk)
        runChunk(inL != nullptr ? inL + done : nullptr, inR != nullptr ? inR + done : nullptr, outL + done,
                 outR + done, std::min(numSamples - done, maxChunk), done);
}

// A chunk in three passes, with the arithmetic of process for every sample:
// the grain starts (they hang on the slots' lengths alone), every grain over
// the samples it plays, slot after slot, then the network.
void Dust::runChunk(const float* inL, const float* inR, float* outL, float* outR, int n, int offset) noexcept
{
    DelayLine& lineL = inputLines[0];
    DelayLine& lineR = inputLines[1];
    const int w0 = lineL.writeIndex;
    const int f0 = lineL.filled;
    const int size = lineL.mask + 1;
    // Every push first: the grains read more than a chunk behind and less
    // than the line's length minus a chunk, so the pushes after a sample
    // change nothing it reads.
    static const float silence[maxChunk] = {};
    lineL.pushBlock(inL != nullptr ? inL : silence, n);
    lineR.pushBlock(inR != nullptr ? inR : silence, n);

    int busyUntil[numGrains]; // the first sample at which each slot is free
    for (int k = 0; k < numGrains; ++k)
        busyUntil[k] = grains[k].active ? playsLeft(grains[k]) : 0;
    int numStarts = 0;
    if (!frozen) {
        for (int i = 0;;) {
            // A grain starts at the sample whose count before it is 1 or less.
            const int wait = std::max(spawnCounter - 1, 0);
            if (wait >= n - i) {
                spawnCounter -= n - i;
                break;
            }
            i += wait;
            spawnCounter -= wait + 1;
            Grain fresh;
            const int k = startGrain(fresh, busyUntil, i);
            // Starts come at least half a mean interval apart: the record
            // holds all of any block the engine runs.
            if (numDraws < maxChunk)
                draws[numDraws++] = { offset + i, rng };
            if (k >= 0) {
                starts[numStarts++] = { k, i, fresh };
                busyUntil[k] = i + playsLeft(fresh);
            }
            ++i;
        }
    }

    alignas(16) float sL[maxChunk] = {}, sR[maxChunk] = {};
    auto play = [&](Grain& g, int from) {
        const int to = std::min(from + playsLeft(g), n);
        int t = from + playFours(g, from, (to - from) / 4, w0, f0, sL, sR);
        for (; t < to; ++t) {
            const int filled = std::min(f0 + t + 1, size);
            const float m = playOnce(g, [&](float d) { return readSum(lineL, lineR, d, w0 + t + 1, filled); });
            sL[t] += m * g.gainL;
            sR[t] += m * g.gainR;
        }
    };
    for (int k = 0; k < numGrains; ++k) {
        Grain& g = grains[k];
        if (g.active)
            play(g, 0);
        for (int j = 0; j < numStarts; ++j)
            if (starts[j].slot == k) {
                g = starts[j].grain;
                play(g, starts[j].at);
            }
    }

    const float k = cloudGain;
    for (int t = 0; t < n; ++t) {
        sL[t] *= k;
        sR[t] *= k;
    }
    // The dry input reaches the network only through the grains.
    fdn.processBlock(sL, sR, outL, outR, n);
    for (int t = 0; t < n; ++t) {
        outL[t] = 0.55f * sL[t] + outL[t];
        outR[t] = 0.55f * sR[t] + outR[t];
    }
}

// playOnce for one grain over `fours` runs of four samples from sample
// `from` of the chunk, four samples side by side; the lines as runChunk's
// reads see them (w0, f0: where they stood before the chunk). Returns how
// many samples it played.
template <bool Wide>
OQ_LANES int Dust::playFoursWith(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept
{
    const DelayLine& lineL = inputLines[0];
    const DelayLine& lineR = inputLines[1];
    const float* const bufferL = lineL.buffer.data();
    const float* const bufferR = lineR.buffer.data();
    const int mask = lineL.mask;
    // The grain's fields in registers: the stores below may alias them.
    const Four start = splat<Four>(g.start);
    const Four drift = splat<Four>(1.0f - g.rate);
    const Four upper = splat<Four>((float) std::max(mask - 3, 1));
    const Four length = splat<Four>(g.length);
    const Four gainL = splat<Four>(g.gainL);
    const Four gainR = splat<Four>(g.gainR);
    Four age = g.age + Four{ 0.0f, 1.0f, 2.0f, 3.0f };
    for (int j = 0; j < fours; ++j) {
        const int t = from + 4 * j;
        // DelayLine::position, lane by lane; max gives 1 for a NaN as std::max(1.0f, .) does.
        Four d = maxOf(start + age * drift, splat<Four>(1.0f));
        d = minOf(d, upper);
        const Ints<4> cs = convert<Ints<4>>(d);
        // Lane i sees the lines with filled + i + 1 slots pushed (at most
        // their size); a tap of delay k holds a sample when k - 1 < that.
        const int filled = f0 + t;
        const int nearest = std::max(std::min(cs[0], cs[3]) - 1, 1); // d moves one way
        Four m;
        if (nearest - 1 >= filled + 4) {
            // Every tap silent: m * gain is +0 (gains and window are not
            // negative), which still turns a flushed -0 into +0.
            m = splat<Four>(0.0f);
        } else {
            Four yL[4], yR[4];
            const int base = (w0 + t + 1 - cs[0] - 2) & mask; // y2 of the first read
            if (cs[0] == cs[3] && cs[0] >= 2 && base + 6 <= mask) {
                // One whole part: lane i's taps lie i slots on.
                for (int k = 0; k < 4; ++k) {
                    yL[k] = load<4>(bufferL + base + k);
                    yR[k] = load<4>(bufferR + base + k);
                }
                if (filled + 1 < cs[0] + 2) {
                    // Tap k of lane i has delay c + 2 - k, below the size.
                    const Ints<4> pushed = (filled + 1) + Ints<4>{ 0, 1, 2, 3 };
                    for (int k = 0; k < 4; ++k) {
                        const Ints<4> holds = (cs[0] + 1 - k) < pushed;
                        yL[k] = bitsAs<Four>(bitsAs<Ints<4>>(yL[k]) & holds);
                        yR[k] = bitsAs<Four>(bitsAs<Ints<4>>(yR[k]) & holds);
                    }
                }
            } else {
                for (int i = 0; i < 4; ++i) {
                    const int f = std::min(filled + i + 1, mask + 1);
                    yL[i] = tapsAt(lineL, w0 + t + i + 1, f, cs[i]);
                    yR[i] = tapsAt(lineR, w0 + t + i + 1, f, cs[i]);
                }
                transpose(yL[0], yL[1], yL[2], yL[3]);
                transpose(yR[0], yR[1], yR[2], yR[3]);
            }
            const Four frac = d - convert<Four>(cs);
            const Four sum = catmullRom(yL[0], yL[1], yL[2], yL[3], frac) + catmullRom(yR[0], yR[1], yR[2], yR[3], frac);
            const Four x = piF * age / length;
            const Four e = windowSine<Wide ? 4 : 2>(x);
            m = 0.5f * sum * e * e;
        }
        store(sL + t, load<4>(sL + t) + m * gainL);
        store(sR + t, load<4>(sR + t) + m * gainR);
        age = age + 4.0f;
    }
    g.age += (float) (4 * fours);
    if (g.age >= g.length)
        g.active = false;
    return 4 * fours;
}

int Dust::playFours(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept
{
    return wide ? playFoursWide(g, from, fours, w0, f0, sL, sR) : playFoursWith<false>(g, from, fours, w0, f0, sL, sR);
}

OQ_WIDE int Dust::playFoursWide(Grain& g, int from, int fours, int w0, int f0, float* sL, float* sR) noexcept
{
    return playFoursWith<true>(g, from, fours, w0, f0, sL, sR);
}

void Dust::takeBack(int numSamples)
{
    const int kept = blockLength - numSamples;
    fdn.rewind(blockLength, kept);
    for (DelayLine& line : inputLines)
        line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    // reset ends the grains and restarts the count; the generator runs on.
    rng = blockStartRng;
    for (int j = 0; j < numDraws; ++j)
        if (draws[j].sample < kept)
            rng = draws[j].rng;
    blockLength = kept;
}

} // namespace oq
