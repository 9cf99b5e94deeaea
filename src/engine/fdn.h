#pragma once

#include "engine/allpass.h"
#include "engine/cubic4.h"
#include "engine/delay_line.h"
#include "engine/filters.h"
#include "engine/maths.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace oq {

// One-pole low-passes of all lines, a state and a coefficient per line.
template <int N>
struct OnePoles {
    float state[N];
    float coeff[N];
};

// Late-reverb tank: four input allpasses per channel, N modulated lines
// coupled through a normalised Hadamard matrix, each line split at 260 Hz
// so the low band decays at its own rate, then damped.
//
// The per-line fields are arrays indexed by line, so four lines run side
// by side in one SSE register; every lane does exactly the arithmetic of
// the one-line form, in the same order.
template <int N>
class Fdn {
    static_assert(N == 8 || N == 16, "the network comes in 8 and 16 lines");

public:
    DelayLine line[N];
    alignas(32) float currentDelay[N];
    alignas(32) float targetDelay[N];
    alignas(32) float gain[N];
    alignas(32) float lowGain[N];
    alignas(32) float modDepth[N];
    alignas(32) float lfoRate[N];
    alignas(32) OnePoles<N> damping;
    alignas(32) OnePoles<N> split;
    alignas(32) double lfoPhase[N];
    float baseMs[N] = {};
    DelayLine inputAllpasses[8];
    float allpassDelays[8] = {};
    float sampleRate = 48000.0f;
    float allpassGain = 0.6f;
    float modRate = 1.0f;
    bool frozen = false;

    static constexpr float matrixScale = N == 8 ? 0.35355338f : 0.25f;
    static constexpr float outputGain = N == 8 ? 0.56568545f : 0.4f;

    Fdn()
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

    void prepare(double rate, const float* lengthsMs, float maxScale)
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

    void reset()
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

    void set(float decaySeconds, float sizeScale, float dampHz, float lowMult, float modDepthAmount,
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

    void process(float inL, float inR, float& outL, float& outR) noexcept
    {
        if (fillCountdown > 0) {
            --fillCountdown;
            step<false>(inL, inR, outL, outR);
        } else {
            step<true>(inL, inR, outL, outR);
        }
    }

    // numSamples samples, exactly as that many calls of process; inL and inR
    // may be null for silence. The input allpasses run one after the other
    // over stretches of the block: each reads further back than a stretch is
    // long, so its reads need none of its own pushes.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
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
                    readPositions(runC[i], runFrac[i]);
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

    // For an owner whose input hangs on the network's own output: numSamples
    // samples, exactly as that many calls of process, where feed(i, inL, inR)
    // gives sample i's input and heard(i, outL, outR) takes its output.
    template <class Feed, class Heard>
    void processEach(int numSamples, Feed&& feed, Heard&& heard) noexcept
    {
        for (int start = 0; start < numSamples; start += positionRun) {
            const int m = std::min(numSamples - start, positionRun);
            for (int i = 0; i < m; ++i)
                readPositions(runC[i], runFrac[i]);
            if (m <= diffuseLimit && holdWrites(m)) {
                // What the lines give never hangs on this run's input: the
                // owner hears the whole run first, then the input it fed is
                // diffused as a stretch and written in.
                alignas(16) float xL[positionRun + 4], xR[positionRun + 4];
                for (int i = 0; i < m; ++i) {
                    float yL, yR;
                    linesAhead(i, yL, yR);
                    feed(start + i, xL[i], xR[i]);
                    heard(start + i, yL, yR);
                }
                if (frozen)
                    for (int i = 0; i < m; ++i)
                        xL[i] = xR[i] = 0.0f;
                alignas(16) float scratch[positionRun + 4];
                for (int k = 0; k < 4; ++k) {
                    allpassStretch(inputAllpasses[k], allpassPositions[k], allpassGain, xL, scratch, m);
                    allpassStretch(inputAllpasses[4 + k], allpassPositions[4 + k], allpassGain, xR, scratch, m);
                }
                writeHeld(xL, xR, m);
                continue;
            }
            for (int i = 0; i < m; ++i) {
                float xL, xR, yL, yR;
                feed(start + i, xL, xR);
                if (fillCountdown > 0) {
                    --fillCountdown;
                    diffuse<false>(xL, xR);
                    runLinesAt<false>(runC[i], runFrac[i], xL, xR, yL, yR);
                } else {
                    diffuse<true>(xL, xR);
                    runLinesAt<true>(runC[i], runFrac[i], xL, xR, yL, yR);
                }
                heard(start + i, yL, yR);
            }
        }
    }

    // True when prepare found AVX2: eight lines to a register.
    bool wide = false;

    // For an owner that runs blocks: remember where the LFOs and glides
    // stood, and later return them and the write positions to where they
    // were after `kept` of the `run` samples since then.
    void markBlockStart() noexcept
    {
        for (int i = 0; i < N; ++i) {
            markedPhase[i] = lfoPhase[i];
            markedDelay[i] = currentDelay[i];
        }
    }

    void rewind(int run, int kept) noexcept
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

private:
    static constexpr int maxChunk = 256;
    static constexpr int positionRun = 32;
    alignas(32) int runC[positionRun][N];
    alignas(32) float runFrac[positionRun][N];
    // What a run writes into each line before its input is added, written
    // once the run's input is known.
    alignas(32) float heldWrites[N][positionRun];
    int diffuseLimit = 0;  // the longest stretch an allpass can run alone
    int fillCountdown = 0; // samples until every line is full
    DelayLine::Position allpassPositions[8] = {};
    alignas(16) float allpassFractions[8] = {};
    double markedPhase[N] = {};
    float markedDelay[N] = {};
    alignas(32) float readLimit[N];

    template <bool Full>
    void step(float inL, float inR, float& outL, float& outR) noexcept
    {
        diffuse<Full>(inL, inR);
        runLines<Full>(inL, inR, outL, outR);
    }

    // The input allpasses for one sample, in place.
    template <bool Full>
    void diffuse(float& inL, float& inR) noexcept
    {
        if (frozen)
            inL = inR = 0.0f;
        float xL = inL;
        float xR = inR;
        // The eight allpasses read before any is written, four at a time;
        // then the two chains of four run through in order.
        alignas(16) float v[8];
        for (int g = 0; g < 8; g += 4)
            _mm_store_ps(v + g, cubic4(tapsOf<Full>(inputAllpasses[g], allpassPositions[g].c),
                                       tapsOf<Full>(inputAllpasses[g + 1], allpassPositions[g + 1].c),
                                       tapsOf<Full>(inputAllpasses[g + 2], allpassPositions[g + 2].c),
                                       tapsOf<Full>(inputAllpasses[g + 3], allpassPositions[g + 3].c),
                                       _mm_load_ps(allpassFractions + g)));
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

    // The lines' part of one sample, from the diffused input.
    template <bool Full>
    void runLines(float xL, float xR, float& outL, float& outR) noexcept
    {
        alignas(32) int c[N];
        alignas(32) float frac[N];
        readPositions(c, frac);
        runLinesAt<Full>(c, frac, xL, xR, outL, outR);
    }

    // Advances the LFOs and the glides by one sample and leaves where each
    // line reads: whole part c and fraction.
    void readPositions(int* c, float* frac) noexcept
    {
        if (wide)
            positionsWide(c, frac);
        else
            positionsNarrow(c, frac);
    }

    // Whether the next m samples, whose read positions are in runC, can run
    // with their writes held back to the end: every line full and every tap
    // of sample i further back than the i writes still held. Then sample i's
    // reads land where they would after those writes, i slots nearer.
    bool holdWrites(int m) noexcept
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

    // Sample i of a run whose writes are held: what the listener hears, and
    // the writes without the input.
    void linesAhead(int i, float& outL, float& outR) noexcept
    {
        alignas(32) float y[N];
        alignas(32) float w[N];
        if (wide)
            linesWide<true, false>(runC[i], runFrac[i], 0.0f, 0.0f, y, w);
        else
            linesNarrow<true, false>(runC[i], runFrac[i], 0.0f, 0.0f, y, w);
        for (int j = 0; j < N; ++j)
            heldWrites[j][i] = w[j];
        sumOutputs(y, outL, outR);
    }

    // The held writes with the diffused input added, as the lines get them.
    void writeHeld(const float* xL, const float* xR, int m) noexcept
    {
        for (int j = 0; j < N; ++j) {
            // Lines 4r .. 4r + 3 get +xL, +xR, -xL, -xR, each halved.
            const float* const x = (j & 1) == 0 ? xL : xR;
            const float half = (j & 2) == 0 ? 0.5f : -0.5f;
            float* const w = heldWrites[j];
            for (int i = 0; i < m; ++i)
                w[i] = w[i] + half * x[i];
            line[j].pushBlock(w, m);
        }
    }

    // The lines' part of one sample whose read positions are known.
    template <bool Full>
    void runLinesAt(const int* c, const float* frac, float xL, float xR, float& outL, float& outR) noexcept
    {
        alignas(32) float y[N];
        alignas(32) float w[N];
        if (wide)
            linesWide<Full>(c, frac, xL, xR, y, w);
        else
            linesNarrow<Full>(c, frac, xL, xR, y, w);
        for (int j = 0; j < N; ++j)
            push<Full>(line[j], w[j]);
        sumOutputs(y, outL, outR);
    }

    // What the listener hears of the lines' outputs.
    static void sumOutputs(const float* y, float& outL, float& outR) noexcept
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

    // The lines' part of one sample: their outputs y and what is written back
    // w (without the input unless Inject).
    template <bool Full, bool Inject = true>
    void linesNarrow(const int* c, const float* frac, float xL, float xR, float* y, float* w) noexcept
    {
        for (int g = 0; g < N; g += 4)
            _mm_store_ps(y + g, readLines<Full>(g, c + g, _mm_load_ps(frac + g)));

        // Hadamard butterflies; a - b is a + (-b) exactly, so flipping signs
        // and adding gives the same sums and differences as the scalar form.
        __m128 f[N / 4];
        for (int r = 0; r < N / 4; ++r)
            f[r] = butterfliesWithin(_mm_load_ps(y + 4 * r));
        for (int h = 1; h < N / 4; h *= 2)
            for (int r = 0; r < N / 4; r += 2 * h)
                for (int q = r; q < r + h; ++q) {
                    const __m128 a = f[q];
                    const __m128 b = f[q + h];
                    f[q] = _mm_add_ps(a, b);
                    f[q + h] = _mm_sub_ps(a, b);
                }

        // Lines 4r .. 4r + 3 get +xL, +xR, -xL, -xR, each halved.
        const __m128 inject = _mm_setr_ps(0.5f * xL, 0.5f * xR, -0.5f * xL, -0.5f * xR);
        const __m128 scale = _mm_set1_ps(matrixScale);
        for (int r = 0; r < N / 4; ++r)
            _mm_store_ps(w + 4 * r, Inject ? _mm_add_ps(_mm_mul_ps(f[r], scale), inject) : _mm_mul_ps(f[r], scale));
    }

    // The same arithmetic, lane for lane, eight lines at a time.
    __attribute__((target("avx2,fma"))) void positionsWide(int* c, float* frac) noexcept
    {
        const __m256 rate = _mm256_set1_ps(modRate);
        const __m256 sr = _mm256_set1_ps(sampleRate);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d angle = _mm256_set1_pd(twoPi);
        for (int g = 0; g < N; g += 8) {
            const __m256 increment = _mm256_div_ps(_mm256_mul_ps(_mm256_load_ps(lfoRate + g), rate), sr);
            __m128 sines[2];
            for (int h = 0; h < 2; ++h) {
                const __m128 inc = h == 0 ? _mm256_castps256_ps128(increment) : _mm256_extractf128_ps(increment, 1);
                __m256d phase = _mm256_add_pd(_mm256_load_pd(lfoPhase + g + 4 * h), _mm256_cvtps_pd(inc));
                phase = _mm256_sub_pd(phase, _mm256_and_pd(_mm256_cmp_pd(phase, one, _CMP_GE_OQ), one));
                _mm256_store_pd(lfoPhase + g + 4 * h, phase);
                sines[h] = floatSine4(_mm256_mul_pd(angle, phase));
            }
            const __m256 s = _mm256_insertf128_ps(_mm256_castps128_ps256(sines[0]), sines[1], 1);

            __m256 cd = _mm256_load_ps(currentDelay + g);
            cd = _mm256_add_ps(cd, _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(targetDelay + g), cd),
                                                 _mm256_set1_ps(0.0008f)));
            _mm256_store_ps(currentDelay + g, cd);
            const __m256 md = _mm256_load_ps(modDepth + g);
            __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(s, md), cd), md), _mm256_set1_ps(2.0f));
            d = _mm256_max_ps(d, _mm256_set1_ps(1.0f));
            d = _mm256_min_ps(_mm256_load_ps(readLimit + g), d);
            const __m256i ci = _mm256_cvttps_epi32(d);
            _mm256_store_si256((__m256i*) (c + g), ci);
            _mm256_store_ps(frac + g, _mm256_sub_ps(d, _mm256_cvtepi32_ps(ci)));
        }
    }

    template <bool Full, bool Inject = true>
    __attribute__((target("avx2"))) void linesWide(const int* cs, const float* fracs, float xL, float xR, float* y,
                                                   float* w) noexcept
    {
        __m256 f[N / 8];
        for (int g = 0; g < N; g += 8) {
            const int* const c = cs + g;
            const __m256 frac = _mm256_load_ps(fracs + g);
            __m128 t0 = tapsOf<Full>(line[g], c[0]), t1 = tapsOf<Full>(line[g + 1], c[1]);
            __m128 t2 = tapsOf<Full>(line[g + 2], c[2]), t3 = tapsOf<Full>(line[g + 3], c[3]);
            __m128 t4 = tapsOf<Full>(line[g + 4], c[4]), t5 = tapsOf<Full>(line[g + 5], c[5]);
            __m128 t6 = tapsOf<Full>(line[g + 6], c[6]), t7 = tapsOf<Full>(line[g + 7], c[7]);
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            _MM_TRANSPOSE4_PS(t4, t5, t6, t7);
            const __m256 y2 = _mm256_insertf128_ps(_mm256_castps128_ps256(t0), t4, 1);
            const __m256 y1 = _mm256_insertf128_ps(_mm256_castps128_ps256(t1), t5, 1);
            const __m256 y0 = _mm256_insertf128_ps(_mm256_castps128_ps256(t2), t6, 1);
            const __m256 ym1 = _mm256_insertf128_ps(_mm256_castps128_ps256(t3), t7, 1);
            const __m256 half = _mm256_set1_ps(0.5f);
            const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(y1, ym1));
            const __m256 v0 = _mm256_sub_ps(y0, y1);
            const __m256 wv = _mm256_add_ps(c1, v0);
            const __m256 a = _mm256_add_ps(_mm256_add_ps(wv, v0), _mm256_mul_ps(half, _mm256_sub_ps(y2, y0)));
            const __m256 b = _mm256_add_ps(wv, a);
            const __m256 v = _mm256_add_ps(
                _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(a, frac), b), frac), c1), frac),
                y0);

            __m256 lo = _mm256_load_ps(split.state + g);
            lo = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, lo), _mm256_load_ps(split.coeff + g)), lo);
            _mm256_store_ps(split.state + g, lo);
            __m256 out = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, lo), _mm256_load_ps(gain + g)),
                                       _mm256_mul_ps(lo, _mm256_load_ps(lowGain + g)));
            if (!frozen) {
                const __m256 st = _mm256_load_ps(damping.state + g);
                out = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(out, st), _mm256_load_ps(damping.coeff + g)), st);
                _mm256_store_ps(damping.state + g, out);
            }
            _mm256_store_ps(y + g, out);

            // Butterflies of strides 1 and 2 inside each half, then 4 across.
            const __m256 signOdd = _mm256_castsi256_ps(_mm256_set1_epi64x((long long) 0x8000000000000000ull));
            const __m256 signHigh = _mm256_castsi256_ps(
                _mm256_setr_epi32(0, 0, (int) 0x80000000, (int) 0x80000000, 0, 0, (int) 0x80000000, (int) 0x80000000));
            const __m256 signUpper = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, (int) 0x80000000, (int) 0x80000000,
                                                                           (int) 0x80000000, (int) 0x80000000));
            __m256 x = out;
            x = _mm256_add_ps(_mm256_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0)),
                              _mm256_xor_ps(_mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1)), signOdd));
            x = _mm256_add_ps(_mm256_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 1, 0)),
                              _mm256_xor_ps(_mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 3, 2)), signHigh));
            x = _mm256_add_ps(_mm256_permute2f128_ps(x, x, 0x00),
                              _mm256_xor_ps(_mm256_permute2f128_ps(x, x, 0x11), signUpper));
            f[g / 8] = x;
        }
        if (N == 16) {
            const __m256 a = f[0];
            const __m256 b = f[N / 8 - 1];
            f[0] = _mm256_add_ps(a, b);
            f[N / 8 - 1] = _mm256_sub_ps(a, b);
        }
        const __m256 inject = _mm256_setr_ps(0.5f * xL, 0.5f * xR, -0.5f * xL, -0.5f * xR,
                                             0.5f * xL, 0.5f * xR, -0.5f * xL, -0.5f * xR);
        const __m256 scale = _mm256_set1_ps(matrixScale);
        for (int r = 0; r < N / 8; ++r)
            _mm256_store_ps(w + 8 * r,
                            Inject ? _mm256_add_ps(_mm256_mul_ps(f[r], scale), inject) : _mm256_mul_ps(f[r], scale));
    }

    // Advances every line's LFO and leaves (float) sin(2 pi phase) per line.
    void lfoSines(float* s) noexcept
    {
        const __m128 rate = _mm_set1_ps(modRate);
        const __m128 sr = _mm_set1_ps(sampleRate);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d angle = _mm_set1_pd(twoPi);
        for (int g = 0; g < N; g += 4) {
            const __m128 increment = _mm_div_ps(_mm_mul_ps(_mm_load_ps(lfoRate + g), rate), sr);
            __m128 sines[2];
            for (int h = 0; h < 2; ++h) {
                const __m128 inc = h == 0 ? increment : _mm_movehl_ps(increment, increment);
                __m128d phase = _mm_add_pd(_mm_load_pd(lfoPhase + g + 2 * h), _mm_cvtps_pd(inc));
                phase = _mm_sub_pd(phase, _mm_and_pd(_mm_cmpge_pd(phase, one), one));
                _mm_store_pd(lfoPhase + g + 2 * h, phase);
                sines[h] = floatSine2(_mm_mul_pd(angle, phase));
            }
            _mm_store_ps(s + g, _mm_movelh_ps(sines[0], sines[1]));
        }
    }

    void positionsNarrow(int* c, float* frac) noexcept
    {
        alignas(16) float s[N];
        lfoSines(s);
        for (int g = 0; g < N; g += 4) {
            __m128 cd = _mm_load_ps(currentDelay + g);
            cd = _mm_add_ps(cd, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(targetDelay + g), cd), _mm_set1_ps(0.0008f)));
            _mm_store_ps(currentDelay + g, cd);
            const __m128 md = _mm_load_ps(modDepth + g);
            __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(s + g), md), cd), md), _mm_set1_ps(2.0f));
            // max keeps its second operand for a NaN, as "not above 1 gives 1" does.
            d = _mm_max_ps(d, _mm_set1_ps(1.0f));
            d = _mm_min_ps(_mm_load_ps(readLimit + g), d);
            const __m128i ci = _mm_cvttps_epi32(d);
            _mm_store_si128((__m128i*) (c + g), ci);
            _mm_store_ps(frac + g, _mm_sub_ps(d, _mm_cvtepi32_ps(ci)));
        }
    }

    // Lines g .. g + 3: cubic read at the given positions, band split and damping.
    template <bool Full>
    __m128 readLines(int g, const int* c, __m128 frac) noexcept
    {
        // Each line's four taps, oldest first: y2, y1, y0, ym1.
        __m128 t0 = tapsOf<Full>(line[g], c[0]);
        __m128 t1 = tapsOf<Full>(line[g + 1], c[1]);
        __m128 t2 = tapsOf<Full>(line[g + 2], c[2]);
        __m128 t3 = tapsOf<Full>(line[g + 3], c[3]);
        const __m128 v = cubic4(t0, t1, t2, t3, frac);

        __m128 lo = _mm_load_ps(split.state + g);
        lo = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, lo), _mm_load_ps(split.coeff + g)), lo);
        _mm_store_ps(split.state + g, lo);
        __m128 out = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, lo), _mm_load_ps(gain + g)),
                                _mm_mul_ps(lo, _mm_load_ps(lowGain + g)));
        if (!frozen) {
            const __m128 st = _mm_load_ps(damping.state + g);
            out = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out, st), _mm_load_ps(damping.coeff + g)), st);
            _mm_store_ps(damping.state + g, out);
        }
        return out;
    }

    // Butterflies of strides 1 and 2 inside one register.
    static __m128 butterfliesWithin(__m128 x) noexcept
    {
        const __m128 signOdd = _mm_castsi128_ps(_mm_setr_epi32(0, (int) 0x80000000, 0, (int) 0x80000000));
        const __m128 signHigh = _mm_castsi128_ps(_mm_setr_epi32(0, 0, (int) 0x80000000, (int) 0x80000000));
        x = _mm_add_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0)),
                       _mm_xor_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1)), signOdd));
        return _mm_add_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 1, 0)),
                          _mm_xor_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 3, 2)), signHigh));
    }
};

} // namespace oq
