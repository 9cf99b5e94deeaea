#include "engine/fdn.h"

#include "engine/allpass.h"
#include "engine/cubic4.h"
#include "engine/filters.h"
#include "engine/lanes.h"
#include "engine/maths.h"

#include <cmath>

namespace oq {

namespace {
constexpr int signBit = -2147483647 - 1;

// Hadamard butterflies of strides 1 and 2 inside each four lanes, and 4
// across the halves of eight; a - b is a + (-b) exactly, so flipping signs
// and adding gives the same sums and differences as the scalar form.
OQ_LANES Four butterfliesWithin(Four x) noexcept
{
    const Ints<4> odd = { 0, signBit, 0, signBit };
    const Ints<4> high = { 0, 0, signBit, signBit };
    x = __builtin_shufflevector(x, x, 0, 0, 2, 2) + flipSigns(__builtin_shufflevector(x, x, 1, 1, 3, 3), odd);
    return __builtin_shufflevector(x, x, 0, 1, 0, 1) + flipSigns(__builtin_shufflevector(x, x, 2, 3, 2, 3), high);
}

OQ_LANES Floats<8> butterfliesWithin(Floats<8> x) noexcept
{
    const Ints<8> odd = { 0, signBit, 0, signBit, 0, signBit, 0, signBit };
    const Ints<8> high = { 0, 0, signBit, signBit, 0, 0, signBit, signBit };
    const Ints<8> upper = { 0, 0, 0, 0, signBit, signBit, signBit, signBit };
    x = __builtin_shufflevector(x, x, 0, 0, 2, 2, 4, 4, 6, 6) +
        flipSigns(__builtin_shufflevector(x, x, 1, 1, 3, 3, 5, 5, 7, 7), odd);
    x = __builtin_shufflevector(x, x, 0, 1, 0, 1, 4, 5, 4, 5) +
        flipSigns(__builtin_shufflevector(x, x, 2, 3, 2, 3, 6, 7, 6, 7), high);
    return __builtin_shufflevector(x, x, 0, 1, 2, 3, 0, 1, 2, 3) +
           flipSigns(__builtin_shufflevector(x, x, 4, 5, 6, 7, 4, 5, 6, 7), upper);
}

// Lines 4r .. 4r + 3 get +xL, +xR, -xL, -xR, each halved.
template <int W>
OQ_LANES Floats<W> injection(float xL, float xR) noexcept
{
    const Four four = Four{ xL, xR, xL, xR } * Four{ 0.5f, 0.5f, -0.5f, -0.5f };
    if constexpr (W == 8)
        return join(four, four);
    else
        return four;
}
} // namespace

// Advances the LFOs and the glides by one sample and leaves where each
// line reads: whole part c and fraction.
template <int N>
OQ_LANES void Fdn<N>::positions(int* c, float* frac) noexcept
{
    if (wide)
        positionsWide(c, frac);
    else
        positionsWith<4>(c, frac);
}

template <int N>
Fdn<N>::Fdn()
{
    for (int i = 0; i < N; ++i) {
        currentDelay[i] = targetDelay[i] = 100.0f;
        gain[i] = lowGain[i] = 0.5f;
        modDepth[i] = 0.0f;
        lfoRate[i] = 0.1f;
        damping.state[i] = split.state[i] = 0.0f;
        damping.coeff[i] = split.coeff[i] = 1.0f;
        lfoPhase[i] = 0.0;
        readLimit[i] = 1.0f;
    }
}

template <int N>
void Fdn<N>::prepare(double rate, const float* lengthsMs, float maxScale)
{
    static constexpr float apMs[4] = { 4.71f, 3.61f, 12.73f, 9.31f };
    sampleRate = (float) rate;
    for (int i = 0; i < N; ++i) {
        baseMs[i] = lengthsMs[i];
        line[i].prepare((int) (baseMs[i] * maxScale * 0.001f * sampleRate) + 600);
        lfoPhase[i] = (double) i / (double) N;
        lfoRate[i] = 0.07f + 0.093f * (float) ((7 * i) % N) / (float) N;
        // The read's clamp, as DelayLine::position has it.
        readLimit[i] = (float) std::max(line[i].mask - 3, 1);
    }
    wide = useWideSimd();
    for (int k = 0; k < 4; ++k) {
        const int size = (int) (apMs[k] * 1.1f * 0.001f * sampleRate) + 72;
        inputAllpasses[k].prepare(size);
        inputAllpasses[4 + k].prepare(size);
        allpassDelays[k] = apMs[k] * 0.001f * sampleRate;
        allpassDelays[4 + k] = apMs[k] * 1.07f * 0.001f * sampleRate;
    }
    // The allpass delays never change, so neither do their read positions.
    diffuseLimit = maxChunk;
    for (int k = 0; k < 8; ++k) {
        allpassPositions[k] = inputAllpasses[k].position(allpassDelays[k]);
        allpassFractions[k] = allpassPositions[k].f;
        diffuseLimit = std::min(diffuseLimit, allpassPositions[k].c - 2);
    }
    reset();
    set(2.0f, 1.0f, 8000.0f, 1.0f, 0.3f, 0.5f, 0.6f, false);
    for (int i = 0; i < N; ++i)
        currentDelay[i] = targetDelay[i];
}

template <int N>
void Fdn<N>::reset()
{
    for (int i = 0; i < N; ++i) {
        line[i].clear();
        damping.state[i] = 0.0f;
        split.state[i] = 0.0f;
    }
    for (DelayLine& ap : inputAllpasses)
        ap.clear();
    // Every line is full again after as many samples as the longest holds.
    fillCountdown = 0;
    for (const DelayLine& l : line)
        fillCountdown = std::max(fillCountdown, l.mask + 1);
    for (const DelayLine& ap : inputAllpasses)
        fillCountdown = std::max(fillCountdown, ap.mask + 1);
}

template <int N>
void Fdn<N>::set(float decaySeconds, float sizeScale, float dampHz, float lowMult, float modDepthAmount,
         float rateMultiplier, float diffusion, bool freeze)
{
    frozen = freeze;
    allpassGain = std::clamp(diffusion, 0.0f, 1.0f) * 0.4f + 0.35f;
    modRate = rateMultiplier;
    const float t = std::max(decaySeconds, 0.05f);
    const float tLow = std::max(lowMult * decaySeconds, 0.05f);
    const float m = std::clamp(modDepthAmount, 0.0f, 1.0f);
    const float sr = sampleRate;
    const float nyq = 0.49f * sr;
    const float splitCoeff = OnePole::coeffFor(std::min(260.0f, nyq), sr);
    for (int i = 0; i < N; ++i) {
        targetDelay[i] = std::max(24.0f, baseMs[i] * sizeScale * 0.001f * sr);
        float fd;
        if (!frozen) {
            gain[i] = rt60Gain(targetDelay[i], sr, t);
            lowGain[i] = std::min(0.9995f, rt60Gain(targetDelay[i], sr, tLow));
            fd = std::min(std::max(dampHz, 10.0f), nyq);
        } else {
            gain[i] = 1.0f;
            lowGain[i] = 1.0f;
            fd = nyq;
        }
        damping.coeff[i] = OnePole::coeffFor(fd, sr);
        split.coeff[i] = splitCoeff;
        modDepth[i] = std::min(0.08f * targetDelay[i], 0.012f * sr) * m;
    }
}

template <int N>
void Fdn<N>::process(float inL, float inR, float& outL, float& outR) noexcept
{
    if (fillCountdown > 0) {
        --fillCountdown;
        step<false>(inL, inR, outL, outR);
    } else {
        step<true>(inL, inR, outL, outR);
    }
}

template <int N>
void Fdn<N>::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    if (diffuseLimit < 1) {
        for (int i = 0; i < numSamples; ++i)
            process(inL != nullptr ? inL[i] : 0.0f, inR != nullptr ? inR[i] : 0.0f, outL[i], outR[i]);
        return;
    }
    alignas(16) float xL[maxChunk + 4], xR[maxChunk + 4];
    for (int done = 0; done < numSamples;) {
        const int n = std::min(numSamples - done, diffuseLimit);
        for (int i = 0; i < n; ++i) {
            xL[i] = frozen || inL == nullptr ? 0.0f : inL[done + i];
            xR[i] = frozen || inR == nullptr ? 0.0f : inR[done + i];
        }
        alignas(16) float scratch[maxChunk + 4];
        for (int k = 0; k < 4; ++k) {
            allpassStretch(inputAllpasses[k], allpassPositions[k], allpassGain, xL, scratch, n);
            allpassStretch(inputAllpasses[4 + k], allpassPositions[4 + k], allpassGain, xR, scratch, n);
        }
        // Where the lines read never hangs on the signal: those positions
        // come first, a few samples at a time, then the lines themselves.
        for (int start = 0; start < n; start += positionRun) {
            const int m = std::min(n - start, positionRun);
            for (int i = 0; i < m; ++i)
                positions(runC[i], runFrac[i]);
            for (int i = 0; i < m; ++i) {
                float& yL = outL[done + start + i];
                float& yR = outR[done + start + i];
                if (fillCountdown > 0) {
                    --fillCountdown;
                    runLinesAt<false>(runC[i], runFrac[i], xL[start + i], xR[start + i], yL, yR);
                } else {
                    runLinesAt<true>(runC[i], runFrac[i], xL[start + i], xR[start + i], yL, yR);
                }
            }
        }
        done += n;
    }
}

template <int N>
void Fdn<N>::markBlockStart() noexcept
{
    for (int i = 0; i < N; ++i) {
        markedPhase[i] = lfoPhase[i];
        markedDelay[i] = currentDelay[i];
    }
}

template <int N>
void Fdn<N>::rewind(int run, int kept) noexcept
{
    for (int i = 0; i < N; ++i) {
        const float increment = lfoRate[i] * modRate / sampleRate;
        lfoPhase[i] = markedPhase[i];
        currentDelay[i] = markedDelay[i];
        for (int t = 0; t < kept; ++t) {
            currentDelay[i] += (targetDelay[i] - currentDelay[i]) * 0.0008f;
            advancePhase(lfoPhase[i], increment);
        }
        line[i].writeIndex = (line[i].writeIndex - (run - kept)) & line[i].mask;
    }
    for (DelayLine& ap : inputAllpasses)
        ap.writeIndex = (ap.writeIndex - (run - kept)) & ap.mask;
}


template <int N>
template <bool Full>
OQ_LANES void Fdn<N>::step(float inL, float inR, float& outL, float& outR) noexcept
{
    diffuse<Full>(inL, inR);
    alignas(32) int c[N];
    alignas(32) float frac[N];
    positions(c, frac);
    runLinesAt<Full>(c, frac, inL, inR, outL, outR);
}

// The input allpasses for one sample, in place.
template <int N>
template <bool Full>
OQ_LANES void Fdn<N>::diffuse(float& inL, float& inR) noexcept
{
    if (frozen)
        inL = inR = 0.0f;
    float xL = inL;
    float xR = inR;
    // The eight allpasses read before any is written, four at a time;
    // then the two chains of four run through in order.
    alignas(16) float v[8];
    for (int g = 0; g < 8; g += 4)
        store(v + g, cubic4(tapsOf<Full>(inputAllpasses[g], allpassPositions[g].c),
                            tapsOf<Full>(inputAllpasses[g + 1], allpassPositions[g + 1].c),
                            tapsOf<Full>(inputAllpasses[g + 2], allpassPositions[g + 2].c),
                            tapsOf<Full>(inputAllpasses[g + 3], allpassPositions[g + 3].c),
                            load<4>(allpassFractions + g)));
    const float apGain = allpassGain;
    for (int k = 0; k < 4; ++k) {
        const float sL = xL + apGain * v[k];
        push<Full>(inputAllpasses[k], sL);
        xL = v[k] - apGain * sL;
        const float sR = xR + apGain * v[4 + k];
        push<Full>(inputAllpasses[4 + k], sR);
        xR = v[4 + k] - apGain * sR;
    }
    inL = xL;
    inR = xR;
}

// The read positions of the next m samples, into runC and runFrac.
template <int N>
void Fdn<N>::positionsOfRun(int m) noexcept
{
    for (int i = 0; i < m; ++i)
        positions(runC[i], runFrac[i]);
}

// Whether the next m samples, whose read positions are in runC, can run
// with their writes held back to the end: every line full and every tap
// of sample i further back than the i writes still held. Then sample i's
// reads land where they would after those writes, i slots nearer.
template <int N>
bool Fdn<N>::holdWrites(int m) noexcept
{
    if (fillCountdown > 0)
        return false;
    int nearest = runC[0][0];
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < N; ++j)
            nearest = std::min(nearest, runC[i][j] - i);
    if (nearest < 2)
        return false;
    for (int i = 1; i < m; ++i)
        for (int j = 0; j < N; ++j)
            runC[i][j] -= i;
    return true;
}

// The m samples of a run whose writes are held: what the listener hears,
// and the writes without the input.
template <int N>
void Fdn<N>::linesAhead(int m, float* outL, float* outR) noexcept
{
    for (int i = 0; i < m; ++i) {
        alignas(32) float y[N];
        alignas(32) float w[N];
        lines<true, false>(runC[i], runFrac[i], 0.0f, 0.0f, y, w);
        for (int j = 0; j < N; ++j)
            heldWrites[j][i] = w[j];
        sumOutputs(y, outL[i], outR[i]);
    }
}

// The run's input diffused as a stretch, then the held writes with it
// added, as the lines get them.
template <int N>
void Fdn<N>::writeHeld(float* xL, float* xR, int m) noexcept
{
    if (frozen)
        for (int i = 0; i < m; ++i)
            xL[i] = xR[i] = 0.0f;
    alignas(16) float scratch[positionRun + 4];
    for (int k = 0; k < 4; ++k) {
        allpassStretch(inputAllpasses[k], allpassPositions[k], allpassGain, xL, scratch, m);
        allpassStretch(inputAllpasses[4 + k], allpassPositions[4 + k], allpassGain, xR, scratch, m);
    }
    for (int j = 0; j < N; ++j) {
        // Lines 4r .. 4r + 3 get +xL, +xR, -xL, -xR, each halved.
        const float* const x = (j & 1) == 0 ? xL : xR;
        const float half = (j & 2) == 0 ? 0.5f : -0.5f;
        const float* const w = heldWrites[j];
        // pushBlock of w + half x, summed on the way in.
        DelayLine& l = line[j];
        float* const b = l.buffer.data();
        const int first = std::min(m, l.mask + 1 - l.writeIndex);
        for (int i = 0; i < first; ++i)
            b[l.writeIndex + i] = w[i] + half * x[i];
        for (int i = first; i < m; ++i)
            b[i - first] = w[i] + half * x[i];
        l.writeIndex = (l.writeIndex + m) & l.mask;
        l.filled = std::min(l.filled + m, l.mask + 1);
    }
}

// The lines' part of one sample whose read positions are known.
template <int N>
template <bool Full>
OQ_LANES void Fdn<N>::runLinesAt(const int* c, const float* frac, float xL, float xR, float& outL, float& outR) noexcept
{
    alignas(32) float y[N];
    alignas(32) float w[N];
    lines<Full>(c, frac, xL, xR, y, w);
    for (int j = 0; j < N; ++j)
        push<Full>(line[j], w[j]);
    sumOutputs(y, outL, outR);
}

// What the listener hears of the lines' outputs.
template <int N>
void Fdn<N>::sumOutputs(const float* y, float& outL, float& outR) noexcept
{
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int j = 0; j < N; j += 2) {
        const bool negative = (j & 2) != 0;
        sumL = negative ? sumL - y[j] : sumL + y[j];
        sumR = negative ? sumR - y[j + 1] : sumR + y[j + 1];
    }
    outL = sumL * outputGain;
    outR = sumR * outputGain;
}


// One sample of a run whose read positions are in runC[i], runFrac[i].
template <int N>
void Fdn<N>::stepAt(int i, float xL, float xR, float& outL, float& outR) noexcept
{
    if (fillCountdown > 0) {
        --fillCountdown;
        diffuse<false>(xL, xR);
        runLinesAt<false>(runC[i], runFrac[i], xL, xR, outL, outR);
    } else {
        diffuse<true>(xL, xR);
        runLinesAt<true>(runC[i], runFrac[i], xL, xR, outL, outR);
    }
}

// Advances every line's LFO and glide by one sample and leaves where each
// line reads, W lines at a time (4, or 8 on the wide path).
template <int N>
template <int W>
OQ_LANES void Fdn<N>::positionsWith(int* c, float* frac) noexcept
{
    constexpr int D = W / 2; // the phases are doubles, half as many to a register
    for (int g = 0; g < N; g += W) {
        const Floats<W> increment = load<W>(lfoRate + g) * modRate / sampleRate;
        Doubles<D> narrowIncrement[2];
        if constexpr (W == 4)
            halves(convert<Doubles<4>>(increment), narrowIncrement[0], narrowIncrement[1]);
        Four sines[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            Doubles<D> inc;
            if constexpr (W == 8)
                inc = toDoubles(h == 0 ? lowHalf<8>(increment) : highHalf<8>(increment));
            else
                inc = narrowIncrement[h];
            Doubles<D> phase = load<D>(lfoPhase + g + D * h) + inc;
            phase = phase - (phase >= 1.0 ? splat<Doubles<D>>(1.0) : splat<Doubles<D>>(0.0));
            store(lfoPhase + g + D * h, phase);
            sines[h] = floatSines<D>(twoPi * phase);
        }
        Floats<W> s;
        if constexpr (W == 8)
            s = join(sines[0], sines[1]);
        else
            s = __builtin_shufflevector(sines[0], sines[1], 0, 1, 4, 5);
        Floats<W> cd = load<W>(currentDelay + g);
        cd = cd + (load<W>(targetDelay + g) - cd) * 0.0008f;
        store(currentDelay + g, cd);
        const Floats<W> md = load<W>(modDepth + g);
        Floats<W> d = s * md + cd + md + 2.0f;
        // max keeps its second operand for a NaN, as "not above 1 gives 1" does.
        d = maxOf(d, splat<Floats<W>>(1.0f));
        d = minOf(load<W>(readLimit + g), d);
        const Ints<W> whole = convert<Ints<W>>(d);
        store(c + g, whole);
        store(frac + g, d - convert<Floats<W>>(whole));
    }
}

template <int N>
OQ_WIDE void Fdn<N>::positionsWide(int* c, float* frac) noexcept
{
    positionsWith<8>(c, frac);
}

// The lines' part of one sample, W lines at a time: cubic reads, band split
// and damping, giving their outputs y; the Hadamard product scaled, giving
// what is written back w (with the input only when Inject).
template <int N>
template <int W, bool Full, bool Inject>
OQ_LANES void Fdn<N>::linesWith(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept
{
    Floats<W> f[N / W];
    const bool damp = !frozen;
    const Floats<W> inject = injection<W>(xL, xR);
    for (int g = 0; g < N; g += W) {
        // Each line's four taps, oldest first (y2, y1, y0, ym1), one register per tap.
        Four rows[W];
#pragma GCC unroll 8
        for (int k = 0; k < W; ++k)
            rows[k] = tapsOf<Full>(line[g + k], c[g + k]);
        Floats<W> taps[4];
#pragma GCC unroll 2
        for (int k = 0; k < W; k += 4)
            transpose(rows[k], rows[k + 1], rows[k + 2], rows[k + 3]);
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t) {
            if constexpr (W == 8)
                taps[t] = join(rows[t], rows[4 + t]);
            else
                taps[t] = rows[t];
        }
        const Floats<W> v = catmullRom(taps[0], taps[1], taps[2], taps[3], loadAligned<W>(frac + g));

        Floats<W> lo = loadAligned<W>(split.state + g);
        lo = (v - lo) * loadAligned<W>(split.coeff + g) + lo;
        storeAligned(split.state + g, lo);
        Floats<W> out = (v - lo) * loadAligned<W>(gain + g) + lo * loadAligned<W>(lowGain + g);
        if (damp) {
            const Floats<W> st = loadAligned<W>(damping.state + g);
            out = (out - st) * loadAligned<W>(damping.coeff + g) + st;
            storeAligned(damping.state + g, out);
        }
        storeAligned(y + g, out);
        f[g / W] = butterfliesWithin(out);
    }
    // The strides that span registers.
    for (int h = 1; h < N / W; h *= 2)
        for (int r = 0; r < N / W; r += 2 * h)
            for (int q = r; q < r + h; ++q) {
                const Floats<W> a = f[q];
                const Floats<W> b = f[q + h];
                f[q] = a + b;
                f[q + h] = a - b;
            }
    for (int r = 0; r < N / W; ++r)
        storeAligned(w + W * r, Inject ? f[r] * matrixScale + inject : f[r] * matrixScale);
}

template <int N>
template <bool Full, bool Inject>
OQ_WIDE void Fdn<N>::linesWide(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept
{
    linesWith<8, Full, Inject>(c, frac, xL, xR, y, w);
}

template <int N>
template <bool Full, bool Inject>
inline void Fdn<N>::lines(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept
{
    if (wide)
        linesWide<Full, Inject>(c, frac, xL, xR, y, w);
    else
        linesWith<4, Full, Inject>(c, frac, xL, xR, y, w);
}

template class Fdn<8>;
template class Fdn<16>;

} // namespace oq
