#include "engine/plate.h"

#include "engine/allpass.h"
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

void Plate::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    blockStartPhase[0] = lfoPhase1;
    blockStartPhase[1] = lfoPhase2;
    blockStartScale = scale;
    blockLength = numSamples;
    for (int done = 0; done < numSamples;) {
        const float* const l = inL != nullptr ? inL + done : nullptr;
        const float* const r = inR != nullptr ? inR + done : nullptr;
        const int n = stretchLength(numSamples - done);
        if (n > 0) {
            runStretch(l, r, outL + done, outR + done, n);
            done += n;
        } else {
            process(l != nullptr ? *l : 0.0f, r != nullptr ? *r : 0.0f, outL[done], outR[done]);
            ++done;
        }
    }
}

void Plate::takeBack(int numSamples)
{
    // reset clears the tank's state; the glide, the LFOs and the write positions stay.
    const int kept = blockLength - numSamples;
    lfoPhase1 = blockStartPhase[0];
    lfoPhase2 = blockStartPhase[1];
    scale = blockStartScale;
    for (int t = 0; t < kept; ++t) {
        scale += (targetScale - scale) * 0.0008f;
        advancePhase(lfoPhase1, modRate / sampleRate);
        advancePhase(lfoPhase2, 0.83f * modRate / sampleRate);
    }
    for (int k = 0; k < 4; ++k)
        for (DelayLine* line : { &inputDiffusers[k], &tankAllpasses[k], &tankDelays[k] })
            line->writeIndex = (line->writeIndex - numSamples) & line->mask;
    blockLength = kept;
}

namespace {
constexpr int maxStretch = 256;
}

int Plate::stretchLength(int numSamples) const noexcept
{
    // The glide must stand still and the positions be those of its scale.
    const float next = scale + (targetScale - scale) * 0.0008f;
    if (!(next == scale && scale == lengths.L))
        return 0;
    for (int k = 0; k < 4; ++k)
        if (!(inputDiffusers[k].full() && tankAllpasses[k].full() && tankDelays[k].full()))
            return 0;
    // Every read ahead of a line's pushes must reach behind the stretch, and
    // every whole-sample tap read after them must not reach around the buffer.
    int n = std::min(numSamples, maxStretch);
    for (int k = 0; k < 4; ++k)
        n = std::min(n, lengths.diffuser[k].c - 2);
    for (int j = 0; j < 2; ++j) {
        n = std::min(n, lengths.fixedAllpass[j].c - 2);
        // The modulated reads swing by at most 2 |excursion| below their centre.
        const float nearest = lengths.modulatedAllpass[j] - 2.0f * std::fabs(excursion);
        n = std::min(n, truncateClamped(nearest, 0, maxStretch + 2) - 2);
    }
    for (int k = 0; k < 4; ++k)
        n = std::min(n, std::min(lengths.tankTap[k] - 1, tankDelays[k].mask + 1 - lengths.tankTap[k]));
    const DelayLine* const tapLines[6] = { &tankDelays[0], &tankDelays[1], &tankDelays[2],
                                           &tankDelays[3], &tankAllpasses[1], &tankAllpasses[3] };
    for (int t = 0; t < 14; ++t)
        n = std::min(n, tapLines[outputTaps[t].line]->mask + 1 - lengths.outputTap[t]);
    return std::max(n, 0);
}

// run<true>'s arithmetic for every sample of a stretch, stage by stage: the
// input filter and the LFOs, the diffusers, then each half of the tank, and
// the output taps. Every stage's reads lie behind the stretch or come after
// the pushes they need (see stretchLength).
void Plate::runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    alignas(16) float x[maxStretch + 4], scratch[maxStretch + 4], heardL[maxStretch + 4], heardR[maxStretch + 4];
    alignas(16) int c0[maxStretch + 4], c2[maxStretch + 4];
    alignas(16) float f0[maxStretch + 4], f2[maxStretch + 4];
    const float sr = sampleRate;
    for (int i = 0; i < n; ++i) {
        const float in = frozen ? 0.0f : 0.5f * ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f));
        bandwidthState += (in - bandwidthState) * bandwidth;
        x[i] = bandwidthState;

        advancePhase(lfoPhase1, modRate / sr);
        advancePhase(lfoPhase2, 0.83f * modRate / sr);
        const float m1 = floatSine(twoPi * lfoPhase1) * excursion;
        const float m2 = floatSine(twoPi * lfoPhase2) * excursion;
        const DelayLine::Position p0 = tankAllpasses[0].position(lengths.modulatedAllpass[0] + excursion + m1 + 2.0f);
        const DelayLine::Position p2 = tankAllpasses[2].position(lengths.modulatedAllpass[1] + excursion + m2 + 2.0f);
        c0[i] = p0.c;
        f0[i] = p0.f;
        c2[i] = p2.c;
        f2[i] = p2.f;
    }
    for (int i = n; i < n + 4; ++i) { // lanes past the end read somewhere harmless
        c0[i] = c0[n - 1];
        c2[i] = c2[n - 1];
        f0[i] = f2[i] = 0.0f;
    }

    allpassStretch(inputDiffusers[0], lengths.diffuser[0], 0.75f * density, x, scratch, n);
    allpassStretch(inputDiffusers[1], lengths.diffuser[1], 0.75f * density, x, scratch, n);
    allpassStretch(inputDiffusers[2], lengths.diffuser[2], 0.625f * density, x, scratch, n);
    allpassStretch(inputDiffusers[3], lengths.diffuser[3], 0.625f * density, x, scratch, n);
    const float* const d = x;

    // What each sample's left half hears of the right half: the previous
    // sample's output, still in the buffer from before the stretch.
    heardR[0] = tankOutR;
    for (int i = 1; i < n; i += 4)
        _mm_storeu_ps(heardR + i, wholeTaps4(tankDelays[3], lengths.tankTap[3], -i));

    // One half of the tank: modulated allpass, delay, damping, allpass, delay.
    auto half = [&](const float* heard, DelayLine& modulated, const int* c, const float* f, int delay, OnePole& damping,
                    DelayLine& fixed, const DelayLine::Position& fixedAt, int delayOut, float* out) {
        DelayLine& first = tankDelays[delay];
        DelayLine& second = tankDelays[delayOut];
        alignas(16) float a[maxStretch + 4], b[maxStretch + 4];
        const __m128 g = _mm_set1_ps(decayGain);
        const __m128 ap = _mm_set1_ps(-0.7f);
        const int w = modulated.writeIndex;
        const int size = modulated.mask + 1;
        for (int i = 0; i < n; i += 4) {
            const __m128 in = _mm_add_ps(_mm_load_ps(d + i), _mm_mul_ps(g, _mm_loadu_ps(heard + i)));
            const __m128 v = cubic4(tapsAt(modulated, w + i, size, c[i]), tapsAt(modulated, w + i + 1, size, c[i + 1]),
                                    tapsAt(modulated, w + i + 2, size, c[i + 2]),
                                    tapsAt(modulated, w + i + 3, size, c[i + 3]), _mm_loadu_ps(f + i));
            const __m128 sum = _mm_add_ps(in, _mm_mul_ps(ap, v));
            _mm_store_ps(scratch + i, sum);
            _mm_store_ps(a + i, _mm_sub_ps(v, _mm_mul_ps(ap, sum)));
        }
        modulated.pushBlock(scratch, n);
        first.pushBlock(a, n);
        for (int i = 0; i < n; i += 4)
            _mm_store_ps(b + i, wholeTaps4(first, lengths.tankTap[delay], n - 1 - i));
        for (int i = 0; i < n; ++i)
            b[i] = damping.process(b[i]) * decayGain;
        allpassStretch(fixed, fixedAt, 0.5f, b, scratch, n);
        second.pushBlock(b, n);
        for (int i = 0; i < n; i += 4)
            _mm_store_ps(out + i, wholeTaps4(second, lengths.tankTap[delayOut], n - 1 - i));
    };
    half(heardR, tankAllpasses[0], c0, f0, 0, dampingL, tankAllpasses[1], lengths.fixedAllpass[0], 1, heardL);
    tankOutL = heardL[n - 1];
    half(heardL, tankAllpasses[2], c2, f2, 2, dampingR, tankAllpasses[3], lengths.fixedAllpass[1], 3, heardR);
    tankOutR = heardR[n - 1];

    const DelayLine* const tapLines[6] = { &tankDelays[0], &tankDelays[1], &tankDelays[2],
                                           &tankDelays[3], &tankAllpasses[1], &tankAllpasses[3] };
    const __m128 level = _mm_set1_ps(0.6f);
    for (int i = 0; i < n; i += 4) {
        __m128 t[14];
        for (int k = 0; k < 14; ++k)
            t[k] = wholeTaps4(*tapLines[outputTaps[k].line], lengths.outputTap[k], n - 1 - i);
        const __m128 sumL = _mm_sub_ps(
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_add_ps(t[0], t[1]), t[2]), t[3]), t[4]), t[5]), t[6]);
        const __m128 sumR = _mm_sub_ps(
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_add_ps(t[7], t[8]), t[9]), t[10]), t[11]), t[12]), t[13]);
        alignas(16) float l[4], r[4];
        _mm_store_ps(l, _mm_mul_ps(level, sumL));
        _mm_store_ps(r, _mm_mul_ps(level, sumR));
        for (int k = 0; k < 4 && i + k < n; ++k) {
            outL[i + k] = l[k];
            outR[i + k] = r[k];
        }
    }
}

} // namespace oq
