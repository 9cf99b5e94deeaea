#include "engine/plate.h"

#include "engine/cubic4.h"

#include "engine/maths.h"

#include <algorithm>
#include <cmath>

namespace oq {

namespace {
// Reference lengths at 29761 Hz and the slack each buffer gets on top.
constexpr float diffuserLength[4] = { 142.0f, 107.0f, 379.0f, 277.0f };
constexpr float tankAllpassLength[4] = { 672.0f, 1800.0f, 908.0f, 2656.0f };
constexpr int tankAllpassMargin[4] = { 128, 72, 128, 72 };
constexpr float tankDelayLength[4] = { 4453.0f, 3720.0f, 4217.0f, 3163.0f };

// One pass through all eight tank sections, in reference samples.
constexpr float tankLoopLength = 21589.0f;
} // namespace

int Plate::wholeSamples(float referenceSamples, float L) noexcept
{
    // The top is far beyond any buffer; the mask wraps it like any other long tap.
    return truncateClamped(referenceSamples * L, 1, 1073741824);
}

void Plate::prepare(double rate)
{
    sampleRate = (float) rate;
    // 1.7 covers the largest scale set() can ask for, 1.6 * rate / 29761.
    const float cap = sampleRate / referenceRate * 1.7f;
    for (int k = 0; k < 4; ++k) {
        inputDiffusers[k].prepare((int) (diffuserLength[k] * cap) + 72);
        tankAllpasses[k].prepare((int) (tankAllpassLength[k] * cap) + tankAllpassMargin[k]);
        tankDelays[k].prepare((int) (tankDelayLength[k] * cap) + 8);
    }
    // The glide survives a new rate, but a scale left over from a higher rate
    // would make the whole-sample taps wrap around the smaller buffers.
    const float largest = 1.6f * sampleRate / referenceRate;
    if (!(scale <= largest))
        scale = largest;
    if (!(targetScale <= largest))
        targetScale = largest;
    lengths.L = std::numeric_limits<float>::quiet_NaN(); // new buffers, new positions
    reset();
}

void Plate::reset()
{
    for (int k = 0; k < 4; ++k) {
        inputDiffusers[k].clear();
        tankAllpasses[k].clear();
        tankDelays[k].clear();
    }
    dampingL.state = 0.0f;
    dampingR.state = 0.0f;
    bandwidthState = 0.0f;
    tankOutL = 0.0f;
    tankOutR = 0.0f;
}

void Plate::set(const AlgoParams& p)
{
    frozen = p.freeze;
    const float sr = sampleRate;
    targetScale = (p.size + 0.6f) * sr / referenceRate;

    float fd;
    if (!frozen) {
        // Four gain stages per pass; the cap keeps the tank from holding forever.
        const float gain = std::pow(10.0f, -3.0f * (tankLoopLength * targetScale / sr) * 0.25f / p.decaySeconds);
        decayGain = std::min(0.9995f, gain);
        fd = std::min(std::max(p.dampHz, 10.0f), 0.49f * sr);
    } else {
        decayGain = 1.0f;
        fd = 0.49f * sr;
    }
    const float c = OnePole::coeffFor(fd, sr);
    dampingL.coeff = c;
    dampingR.coeff = c;

    density = 0.55f * p.charA + 0.45f;
    bandwidth = 0.7495f * p.charB + 0.25f;
    excursion = (2.0f * p.modDepth + 0.3f) * 16.0f * targetScale;
    modRate = p.modRate;
}

namespace {
// Output taps: the line, its length in reference samples and its sign.
enum TapLine { d1, d2, d3, d4, a2, a4 };
constexpr struct {
    TapLine line;
    float length;
} outputTaps[14] = {
    { d3, 266.0f }, { d3, 2974.0f }, { a4, 1913.0f }, { d4, 1996.0f }, { d1, 1990.0f }, { a2, 187.0f }, { d2, 1066.0f },
    { d1, 353.0f }, { d1, 3627.0f }, { a2, 1228.0f }, { d2, 2673.0f }, { d3, 2111.0f }, { a4, 335.0f }, { d4, 121.0f },
};

// Reads of lines that may still hold silenced samples test every tap; once
// all lines are full they need not (Full).
template <bool Full>
float tapOf(const DelayLine& line, int delay) noexcept
{
    return Full ? line.tapFull(delay) : line.tap(delay);
}

// The rest of an allpass step whose read v came first.
float allpassWith(DelayLine& line, float v, float gain, float x) noexcept
{
    const float s = x + gain * v;
    line.push(s);
    return v - gain * s;
}

__m128 fractions(const DelayLine::Position* p) noexcept
{
    return _mm_setr_ps(p[0].f, p[1].f, p[2].f, p[3].f);
}
} // namespace

void Plate::scaleLengths(float L) noexcept
{
    for (int k = 0; k < 4; ++k) {
        lengths.diffuser[k] = inputDiffusers[k].position(diffuserLength[k] * L);
        lengths.tankTap[k] = wholeSamples(tankDelayLength[k], L);
    }
    lengths.modulatedAllpass[0] = tankAllpassLength[0] * L;
    lengths.modulatedAllpass[1] = tankAllpassLength[2] * L;
    lengths.fixedAllpass[0] = tankAllpasses[1].position(tankAllpassLength[1] * L);
    lengths.fixedAllpass[1] = tankAllpasses[3].position(tankAllpassLength[3] * L);
    for (int t = 0; t < 14; ++t)
        lengths.outputTap[t] = wholeSamples(outputTaps[t].length, L);
    lengths.L = L;
}

void Plate::process(float inL, float inR, float& outL, float& outR)
{
    bool full = true;
    for (int k = 0; k < 4; ++k)
        full = full && inputDiffusers[k].full() && tankAllpasses[k].full() && tankDelays[k].full();
    if (full)
        run<true>(inL, inR, outL, outR);
    else
        run<false>(inL, inR, outL, outR);
}

template <bool Full>
void Plate::run(float inL, float inR, float& outL, float& outR) noexcept
{
    scale += (targetScale - scale) * 0.0008f;
    const float L = scale;
    const float sr = sampleRate;
    if (!(L == lengths.L))
        scaleLengths(L);

    float x = frozen ? 0.0f : 0.5f * (inL + inR);
    bandwidthState += (x - bandwidthState) * bandwidth;
    x = bandwidthState;

    advancePhase(lfoPhase1, modRate / sr);
    advancePhase(lfoPhase2, 0.83f * modRate / sr);
    const float m1 = floatSine(twoPi * lfoPhase1) * excursion;
    const float m2 = floatSine(twoPi * lfoPhase2) * excursion;

    // Every allpass reads before it is written and where it reads does not
    // hang on the signal, so all eight reads run first, four at a time.
    const DelayLine::Position& p0 = lengths.diffuser[0];
    const DelayLine::Position& p1 = lengths.diffuser[1];
    const DelayLine::Position& p2 = lengths.diffuser[2];
    const DelayLine::Position& p3 = lengths.diffuser[3];
    const DelayLine::Position tank[4] = {
        tankAllpasses[0].position(lengths.modulatedAllpass[0] + excursion + m1 + 2.0f), lengths.fixedAllpass[0],
        tankAllpasses[2].position(lengths.modulatedAllpass[1] + excursion + m2 + 2.0f), lengths.fixedAllpass[1]
    };
    alignas(16) float vd[4], vt[4];
    _mm_store_ps(vd, cubic4(tapsOf(inputDiffusers[0], p0.c), tapsOf(inputDiffusers[1], p1.c),
                            tapsOf(inputDiffusers[2], p2.c), tapsOf(inputDiffusers[3], p3.c),
                            fractions(lengths.diffuser)));
    _mm_store_ps(vt, cubic4(tapsOf(tankAllpasses[0], tank[0].c), tapsOf(tankAllpasses[1], tank[1].c),
                            tapsOf(tankAllpasses[2], tank[2].c), tapsOf(tankAllpasses[3], tank[3].c),
                            fractions(tank)));

    x = allpassWith(inputDiffusers[0], vd[0], 0.75f * density, x);
    x = allpassWith(inputDiffusers[1], vd[1], 0.75f * density, x);
    x = allpassWith(inputDiffusers[2], vd[2], 0.625f * density, x);
    x = allpassWith(inputDiffusers[3], vd[3], 0.625f * density, x);
    const float d = x;

    // Left half, fed by the right half's output of the previous sample.
    float a = d + decayGain * tankOutR;
    a = allpassWith(tankAllpasses[0], vt[0], -0.7f, a);
    tankDelays[0].push(a);
    float b = tapOf<Full>(tankDelays[0], lengths.tankTap[0]);
    b = dampingL.process(b) * decayGain;
    b = allpassWith(tankAllpasses[1], vt[1], 0.5f, b);
    tankDelays[1].push(b);
    tankOutL = tapOf<Full>(tankDelays[1], lengths.tankTap[1]);

    // Right half, fed by the left half's output of this sample.
    a = d + decayGain * tankOutL;
    a = allpassWith(tankAllpasses[2], vt[2], -0.7f, a);
    tankDelays[2].push(a);
    b = tapOf<Full>(tankDelays[2], lengths.tankTap[2]);
    b = dampingR.process(b) * decayGain;
    b = allpassWith(tankAllpasses[3], vt[3], 0.5f, b);
    tankDelays[3].push(b);
    tankOutR = tapOf<Full>(tankDelays[3], lengths.tankTap[3]);

    const DelayLine* const tapLines[6] = { &tankDelays[0], &tankDelays[1], &tankDelays[2],
                                           &tankDelays[3], &tankAllpasses[1], &tankAllpasses[3] };
    float t[14];
    for (int k = 0; k < 14; ++k)
        t[k] = tapOf<Full>(*tapLines[outputTaps[k].line], lengths.outputTap[k]);
    outL = 0.6f * (t[0] + t[1] - t[2] + t[3] - t[4] - t[5] - t[6]);
    outR = 0.6f * (t[7] + t[8] - t[9] + t[10] - t[11] - t[12] - t[13]);
}

} // namespace oq
