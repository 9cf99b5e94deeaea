#include "engine/plate.h"

#include "engine/allpass.h"
#include "engine/cubic4.h"
#include "engine/maths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    wide = useWideSimd();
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

Four fractions(const DelayLine::Position* p) noexcept
{
    return Four{ p[0].f, p[1].f, p[2].f, p[3].f };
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
    const Four vd = cubic4(tapsOf(inputDiffusers[0], p0.c), tapsOf(inputDiffusers[1], p1.c),
                           tapsOf(inputDiffusers[2], p2.c), tapsOf(inputDiffusers[3], p3.c),
                           fractions(lengths.diffuser));
    const Four vt = cubic4(tapsOf(tankAllpasses[0], tank[0].c), tapsOf(tankAllpasses[1], tank[1].c),
                           tapsOf(tankAllpasses[2], tank[2].c), tapsOf(tankAllpasses[3], tank[3].c),
                           fractions(tank));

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
// Lanes past the end of a stretch, up to a whole register of them.
constexpr int pad = 8;

// How many samples an allpass at whole part c runs at a time: its reads
// must all reach behind them (c >= chunk + 2), in whole registers but the
// last, so longer stretches run in chunks.
int allpassChunk(int c) noexcept
{
    return c - 2 < pad ? c - 2 : (c - 2) / pad * pad;
}

// The longest stretch such an allpass allows.
int allpassLimit(int c) noexcept
{
    return c - 2 < pad ? c - 2 : maxStretch;
}
} // namespace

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
        n = std::min(n, allpassLimit(lengths.diffuser[k].c));
    for (int j = 0; j < 2; ++j) {
        n = std::min(n, allpassLimit(lengths.fixedAllpass[j].c));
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

namespace {
template <int W>
OQ_LANES Floats<W> join(Four low, Four high) noexcept
{
    if constexpr (W == 4)
        return low;
    else
        return oq::join(low, high);
}

// count samples of a line from slot `first` on: where they lie side by
// side in the buffer, else copied into spare.
const float* samplesFrom(const DelayLine& line, int first, int count, float* spare) noexcept
{
    const int size = line.mask + 1;
    first &= line.mask;
    const float* const b = line.buffer.data();
    if (first + count <= size)
        return b + first;
    for (int k = 0; k < count;) {
        const int part = std::min(count - k, size - first);
        std::memcpy(spare + k, b + first, sizeof(float) * (std::size_t) part);
        k += part;
        first = 0;
    }
    return spare;
}

// Whole-sample taps at one delay for a stretch of count samples, each read
// after its own push: from the line as it stands before the stretch.
const float* tapsAfterPushes(const DelayLine& line, int delay, int count, float* spare) noexcept
{
    return samplesFrom(line, line.writeIndex + 1 - delay, count, spare);
}

// One allpass at a fixed position over a stretch, x in place, in chunks
// whose reads all reach behind them. scratch holds n + pad floats.
template <int W>
OQ_LANES void allpassStage(DelayLine& line, DelayLine::Position p, float gain, float* x, float* scratch,
                           int n) noexcept
{
    alignas(32) float spare[maxStretch + pad + 3];
    for (int done = 0, chunk; done < n; done += chunk) {
        chunk = std::min(n - done, allpassChunk(p.c));
        const int reads = (chunk + W - 1) / W * W + 3;
        const float* const y = samplesFrom(line, line.writeIndex - p.c - 2, reads, spare);
        float* const in = x + done;
        for (int i = 0; i < chunk; i += W) {
            const Floats<W> v =
                catmullRom(load<W>(y + i), load<W>(y + i + 1), load<W>(y + i + 2), load<W>(y + i + 3), p.f);
            const Floats<W> s = load<W>(in + i) + gain * v;
            store(scratch + i, s);
            store(in + i, v - gain * s);
        }
        line.pushBlock(scratch, chunk);
    }
}

// Whether c[0] to c[W - 1] are all the same.
template <int W>
OQ_LANES bool allSame(const int* c) noexcept
{
    return !anyLane(load<W>(c) != c[0]);
}

// The modulated allpass of a tank half, fed by d + decayGain * heard: its
// pushes go to scratch, its output to a. Read positions per sample (c, f),
// all behind the stretch.
template <int W>
OQ_LANES void modulatedStage(const DelayLine& line, const int* c, const float* f, const float* d,
                             const float* heard, float decayGain, float* scratch, float* a, int n) noexcept
{
    const float* const b = line.buffer.data();
    const int mask = line.mask;
    const int w = line.writeIndex;
    for (int i = 0; i < n; i += W) {
        // The modulation moves slowly: mostly every lane has the same whole
        // part, and each tap is one load of all lanes.
        const int first = (w + i - c[i] - 2) & mask;
        Floats<W> y2, y1, y0, ym1;
        if (allSame<W>(c + i) && first + W + 2 <= mask) {
            y2 = load<W>(b + first);
            y1 = load<W>(b + first + 1);
            y0 = load<W>(b + first + 2);
            ym1 = load<W>(b + first + 3);
        } else {
            Four rows[W];
            for (int k = 0; k < W; ++k) {
                const int at = (w + i + k - c[i + k] - 2) & mask;
                if (at + 3 <= mask)
                    rows[k] = load<4>(b + at);
                else
                    rows[k] = Four{ b[at], b[(at + 1) & mask], b[(at + 2) & mask], b[(at + 3) & mask] };
            }
            for (int k = 0; k < W; k += 4)
                transpose(rows[k], rows[k + 1], rows[k + 2], rows[k + 3]);
            y2 = join<W>(rows[0], rows[4 % W]);
            y1 = join<W>(rows[1], rows[5 % W]);
            y0 = join<W>(rows[2], rows[6 % W]);
            ym1 = join<W>(rows[3], rows[7 % W]);
        }
        const Floats<W> v = catmullRom(y2, y1, y0, ym1, load<W>(f + i));
        const Floats<W> in = load<W>(d + i) + decayGain * load<W>(heard + i);
        const Floats<W> sum = in + -0.7f * v;
        store(scratch + i, sum);
        store(a + i, v - -0.7f * sum);
    }
}

// Sines of 2 pi times each phase, for n samples rounded up to the lanes, D at a time.
template <int D>
OQ_LANES void sines(const double* phase, float* s, int n) noexcept
{
    for (int i = 0; i < n; i += D)
        if constexpr (D == 2)
            store(s + i, lowHalf<4>(floatSines<2>(twoPi * load<2>(phase + i))));
        else
            store(s + i, floatSines<4>(twoPi * load<4>(phase + i)));
}

// The read positions of a modulated allpass from its LFO's sines, as
// DelayLine::position gives them for centre + excursion + sine * excursion + 2.
template <int W>
OQ_LANES void modulatedPositions(const DelayLine& line, float centre, float excursion, const float* s, int* c,
                                 float* f, int n) noexcept
{
    const float offset = centre + excursion;
    const float upper = (float) (line.mask - 3 > 1 ? line.mask - 3 : 1);
    for (int i = 0; i < n; i += W) {
        Floats<W> d = offset + load<W>(s + i) * excursion + 2.0f;
        d = d > 1.0f ? d : 1.0f;
        d = d > upper ? upper : d;
        const Ints<W> whole = convert<Ints<W>>(d);
        store(c + i, whole);
        store(f + i, d - convert<Floats<W>>(whole));
    }
}
} // namespace

// run<true>'s arithmetic for every sample of a stretch, stage by stage: the
// filters that run sample by sample, the LFOs, the diffusers, each half of
// the tank and the output taps. Every stage's reads lie behind the stretch
// or come after the pushes they need (see stretchLength), so the dampers,
// which read their delays far behind, run alongside the input filter.
template <int W>
__attribute__((always_inline)) inline void Plate::stretchStages(const float* inL, const float* inR, float* outL,
                                                                float* outR, int n) noexcept
{
    static const float silence[maxStretch] = {};
    alignas(32) float x[maxStretch + pad], scratch[maxStretch + pad], a[maxStretch + pad];
    alignas(32) float bL[maxStretch + pad], bR[maxStretch + pad], heardR[maxStretch + pad];
    alignas(32) float spare[4][maxStretch + pad];
    alignas(32) double phase1[maxStretch + pad], phase2[maxStretch + pad];
    alignas(32) float s1[maxStretch + pad], s2[maxStretch + pad], f0[maxStretch + pad], f2[maxStretch + pad];
    alignas(32) int c0[maxStretch + pad], c2[maxStretch + pad];

    const float* const l = inL != nullptr ? inL : silence;
    const float* const r = inR != nullptr ? inR : silence;
    const float* const dampInL = tapsAfterPushes(tankDelays[0], lengths.tankTap[0], n, spare[0]);
    const float* const dampInR = tapsAfterPushes(tankDelays[2], lengths.tankTap[2], n, spare[1]);
    // What each sample's right half hears: the left half's output of the
    // same sample, far behind in its delay.
    const float* const heardL = tapsAfterPushes(tankDelays[1], lengths.tankTap[1], n + pad, spare[2]);
    // What the left half hears: the right half's output of the sample before.
    std::memcpy(heardR, samplesFrom(tankDelays[3], tankDelays[3].writeIndex - lengths.tankTap[3], n, spare[3]),
                sizeof(float) * (std::size_t) n);
    heardR[0] = tankOutR;

    const float increment1 = modRate / sampleRate;
    const float increment2 = 0.83f * modRate / sampleRate;
    for (int i = 0; i < n; ++i)
        x[i] = frozen ? 0.0f : 0.5f * (l[i] + r[i]);
    // The states stay in registers: the buffers read here are floats too.
    float input = bandwidthState;
    OnePole dampL = dampingL, dampR = dampingR;
    const float inputCoeff = bandwidth, gain = decayGain;
    for (int i = 0; i < n; ++i) {
        input += (x[i] - input) * inputCoeff;
        x[i] = input;
        advancePhase(lfoPhase1, increment1);
        advancePhase(lfoPhase2, increment2);
        phase1[i] = lfoPhase1;
        phase2[i] = lfoPhase2;
        bL[i] = dampL.process(dampInL[i]) * gain;
        bR[i] = dampR.process(dampInR[i]) * gain;
    }
    bandwidthState = input;
    dampingL.state = dampL.state;
    dampingR.state = dampR.state;
    // Lanes past the end read somewhere harmless.
    for (int i = n; i < n + pad; ++i) {
        x[i] = bL[i] = bR[i] = heardR[i] = 0.0f;
        phase1[i] = phase1[n - 1];
        phase2[i] = phase2[n - 1];
    }

    const int lanes = (n + W - 1) / W * W;
    sines<W / 2>(phase1, s1, lanes);
    sines<W / 2>(phase2, s2, lanes);
    modulatedPositions<W>(tankAllpasses[0], lengths.modulatedAllpass[0], excursion, s1, c0, f0, lanes);
    modulatedPositions<W>(tankAllpasses[2], lengths.modulatedAllpass[1], excursion, s2, c2, f2, lanes);

    allpassStage<W>(inputDiffusers[0], lengths.diffuser[0], 0.75f * density, x, scratch, n);
    allpassStage<W>(inputDiffusers[1], lengths.diffuser[1], 0.75f * density, x, scratch, n);
    allpassStage<W>(inputDiffusers[2], lengths.diffuser[2], 0.625f * density, x, scratch, n);
    allpassStage<W>(inputDiffusers[3], lengths.diffuser[3], 0.625f * density, x, scratch, n);
    const float* const d = x;

    // Each half of the tank: modulated allpass, delay, damping (done above),
    // allpass, delay. The halves hear each other far behind the stretch.
    const float* const heard[2] = { heardR, heardL };
    const int* const c[2] = { c0, c2 };
    const float* const f[2] = { f0, f2 };
    float* const b[2] = { bL, bR };
    for (int h = 0; h < 2; ++h) {
        DelayLine& modulated = tankAllpasses[2 * h];
        modulatedStage<W>(modulated, c[h], f[h], d, heard[h], decayGain, scratch, a, n);
        modulated.pushBlock(scratch, n);
        tankDelays[2 * h].pushBlock(a, n);
        allpassStage<W>(tankAllpasses[2 * h + 1], lengths.fixedAllpass[h], 0.5f, b[h], scratch, n);
        tankDelays[2 * h + 1].pushBlock(b[h], n);
    }
    tankOutL = heardL[n - 1];
    tankOutR = tankDelays[3].tapFull(lengths.tankTap[3]);

    const DelayLine* const tapLines[6] = { &tankDelays[0], &tankDelays[1], &tankDelays[2],
                                           &tankDelays[3], &tankAllpasses[1], &tankAllpasses[3] };
    alignas(32) float tapSpare[14][maxStretch + pad];
    const float* t[14];
    for (int k = 0; k < 14; ++k)
        t[k] = tapsAfterPushes(*tapLines[outputTaps[k].line], lengths.outputTap[k] + n, lanes, tapSpare[k]);
    for (int i = 0; i < n; i += W) {
        Floats<W> v[14];
        for (int k = 0; k < 14; ++k)
            v[k] = load<W>(t[k] + i);
        const Floats<W> left = 0.6f * (v[0] + v[1] - v[2] + v[3] - v[4] - v[5] - v[6]);
        const Floats<W> right = 0.6f * (v[7] + v[8] - v[9] + v[10] - v[11] - v[12] - v[13]);
        if (i + W <= n) {
            store(outL + i, left);
            store(outR + i, right);
        } else {
            alignas(32) float lastL[W], lastR[W];
            store(lastL, left);
            store(lastR, right);
            for (int k = 0; i + k < n; ++k) {
                outL[i + k] = lastL[k];
                outR[i + k] = lastR[k];
            }
        }
    }
}

void Plate::runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (wide)
        runStretchWide(inL, inR, outL, outR, n);
    else
        stretchStages<4>(inL, inR, outL, outR, n);
}

OQ_WIDE void Plate::runStretchWide(const float* inL, const float* inR, float* outL,
                                                           float* outR, int n) noexcept
{
    stretchStages<8>(inL, inR, outL, outR, n);
}

} // namespace oq
