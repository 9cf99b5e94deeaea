// The network written plainly, one line at a time, as its data model reads:
// a record per line, scalar reads and allpass steps, the Hadamard product
// as butterflies of strides 1, 2, 4 (and 8). The SIMD network must give its
// output to the bit, sample by sample, in blocks and fed by its own output.
#include "simd_paths.h"

#include "engine/allpass.h"
#include "engine/delay_line.h"
#include "engine/delay_tables.h"
#include "engine/fdn.h"
#include "engine/filters.h"
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Scalar model of oq::Fdn<N>. prepare sizes the buffers and seeds the LFOs, and set derives
// per-line delays, gains and filter coefficients. process runs the input allpasses, reads and
// filters every line, mixes the reads with Hadamard butterflies and pushes the result back with
// the input added. The butterfly loop needs N to be a power of two; the tests use 8 and 16.
template <int N>
struct ReferenceFdn {
    // One line's state: currentDelay glides toward targetDelay in process, and gain and lowGain
    // scale the bands above and below the split filter.
    struct Line {
        oq::DelayLine line;
        float currentDelay = 100.0f;
        float targetDelay = 100.0f;
        float gain = 0.5f;
        float lowGain = 0.5f;
        float modDepth = 0.0f;
        float lfoRate = 0.1f;
        oq::OnePole damping;
        oq::OnePole split;
        double lfoPhase = 0.0;
    };
    Line lines[N];
    float baseMs[N] = {};
    // Indices 0 to 3 form the left chain and 4 to 7 the right, each run in series.
    oq::DelayLine inputAllpasses[8];
    float allpassDelays[8] = {};
    float sampleRate = 48000.0f;
    float allpassGain = 0.6f;
    float modRate = 1.0f;
    bool frozen = false;

    // Equal to 1/sqrt(N) (0.35355338 squared is 1/8), so the butterflies, which only add and
    // subtract, keep the vector's length once scaled.
    static constexpr float matrixScale = N == 8 ? 0.35355338f : 0.25f;
    static constexpr float outputGain = N == 8 ? 0.56568545f : 0.4f;

    // ms must hold N entries, and maxScale is the largest sizeScale the lines are sized for. For
    // example, 29.7 ms at scale 2.6 and 48 kHz gives 29.7 * 2.6 * 48 = 3706.56, which truncates to
    // 3706; adding 600 gives 4306 samples.
    void prepare(double rate, const float* ms, float maxScale)
    {
        static constexpr float apMs[4] = { 4.71f, 3.61f, 12.73f, 9.31f };
        sampleRate = (float) rate;
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            baseMs[i] = ms[i];
            l.line.prepare((int) (baseMs[i] * maxScale * 0.001f * sampleRate) + 600);
            l.lfoPhase = (double) i / (double) N;
            // Since 7 shares no factor with 8 or 16, (7i) % N takes every value from 0 to N - 1
            // once, so all rates differ. For N = 8 and i = 1 the rate is 0.07 + 0.093 * 7/8 =
            // 0.151375.
            l.lfoRate = 0.07f + 0.093f * (float) ((7 * i) % N) / (float) N;
        }
        for (int k = 0; k < 4; ++k) {
            // Each buffer is sized from 1.1 times the left delay plus 72 samples, so the right
            // chain's 1.07 times longer delay also fits.
            const int size = (int) (apMs[k] * 1.1f * 0.001f * sampleRate) + 72;
            inputAllpasses[k].prepare(size);
            inputAllpasses[4 + k].prepare(size);
            allpassDelays[k] = apMs[k] * 0.001f * sampleRate;
            allpassDelays[4 + k] = apMs[k] * 1.07f * 0.001f * sampleRate;
        }
        // The order is clear, then the default set, then snapping currentDelay to targetDelay, so
        // the first samples run with no glide.
        reset();
        set(2.0f, 1.0f, 8000.0f, 1.0f, 0.3f, 0.5f, 0.6f, false);
        for (Line& l : lines)
            l.currentDelay = l.targetDelay;
    }

    // Only signal state is cleared; LFO phases, delays, gains and coefficients stay as they were.
    void reset()
    {
        for (Line& l : lines) {
            l.line.clear();
            l.damping.state = 0.0f;
            l.split.state = 0.0f;
        }
        for (oq::DelayLine& ap : inputAllpasses)
            ap.clear();
    }

    void set(float decaySeconds, float sizeScale, float dampHz, float lowMult, float modDepth, float rate,
             float diffusion, bool freeze)
    {
        frozen = freeze;
        // Diffusion is clamped to [0, 1] and mapped onto 0.35 to 0.75; for example, 0.6 gives
        // 0.59.
        allpassGain = std::clamp(diffusion, 0.0f, 1.0f) * 0.4f + 0.35f;
        modRate = rate;
        // Decays below 50 ms act as 50 ms, and the low band's time, lowMult times the decay, has
        // the same floor.
        const float t = std::max(decaySeconds, 0.05f);
        const float tLow = std::max(lowMult * decaySeconds, 0.05f);
        const float m = std::clamp(modDepth, 0.0f, 1.0f);
        const float sr = sampleRate;
        const float nyq = 0.49f * sr;
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            // No line drops below 24 samples, however small sizeScale is.
            l.targetDelay = std::max(24.0f, baseMs[i] * sizeScale * 0.001f * sr);
            float fd;
            if (!frozen) {
                // The per-pass gain gives a 60 dB fall in t seconds. A 1425.6-sample line (29.7 ms
                // at 48 kHz) with t = 2 gives 10^(-0.04455), about 0.902.
                l.gain = std::pow(10.0f, -3.0f * l.targetDelay / sr / t);
                // The 0.9995 cap keeps a huge lowMult from holding the low band forever; only
                // freeze reaches 1.
                l.lowGain = std::min(0.9995f, std::pow(10.0f, -3.0f * l.targetDelay / sr / tLow));
                fd = std::min(std::max(dampHz, 10.0f), nyq);
            } else {
                // Frozen lines get unity gain in both bands and a damping corner at 0.49 of the
                // rate, and process also skips the damping filter.
                l.gain = 1.0f;
                l.lowGain = 1.0f;
                fd = nyq;
            }
            l.damping.coeff = oq::OnePole::coeffFor(fd, sr);
            l.split.coeff = oq::OnePole::coeffFor(std::min(260.0f, nyq), sr);
            // The depth is 8% of the delay, at most 12 ms of samples, times the clamped depth. For
            // example, 1425.6 * 0.08 = 114.05 is below 576, and times 0.3 it gives about 34.2
            // samples.
            l.modDepth = std::min(0.08f * l.targetDelay, 0.012f * sr) * m;
        }
    }

    void process(float inL, float inR, float& outL, float& outR)
    {
        // Zeroing here, before the allpasses, makes a frozen network ignore its input; the fast
        // network must match this bit for bit.
        if (frozen)
            inL = inR = 0.0f;
        float xL = inL, xR = inR;
        for (int k = 0; k < 4; ++k) {
            xL = oq::allpass(inputAllpasses[k], allpassDelays[k], allpassGain, xL);
            xR = oq::allpass(inputAllpasses[4 + k], allpassDelays[4 + k], allpassGain, xR);
        }
        float y[N];
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            // One-pole glide: each sample closes 0.0008 of the gap to targetDelay, so a size
            // change takes effect over thousands of samples.
            l.currentDelay += (l.targetDelay - l.currentDelay) * 0.0008f;
            oq::advancePhase(l.lfoPhase, l.lfoRate * modRate / sampleRate);
            const float s = (float) std::sin(oq::twoPi * l.lfoPhase);
            // With s in [-1, 1] the delay swings from currentDelay + 2 up to currentDelay + 2 *
            // modDepth + 2, so it never goes below the unmodulated delay plus two.
            const float d = s * l.modDepth + l.currentDelay + l.modDepth + 2.0f;
            const float v = l.line.read(d);
            // The split low-pass divides the read into a low band lo and the rest, v - lo, and
            // each part gets its own decay gain.
            const float lo = l.split.process(v);
            float out = (v - lo) * l.gain + lo * l.lowGain;
            if (!frozen)
                out = l.damping.process(out);
            y[i] = out;
        }
        float f[N];
        std::copy(y, y + N, f);
        // Each pass replaces a pair with its sum and difference, and log2(N) passes give the
        // unscaled Hadamard product. For N = 8 the first pass pairs (0,1), (2,3), (4,5) and (6,7).
        for (int h = 1; h < N; h *= 2)
            for (int j = 0; j < N; j += 2 * h)
                for (int k = j; k < j + h; ++k) {
                    const float a = f[k], b = f[k + h];
                    f[k] = a + b;
                    f[k + h] = a - b;
                }
        for (int j = 0; j < N; ++j) {
            const float sign = (j & 2) == 0 ? 1.0f : -1.0f;
            lines[j].line.push(f[j] * matrixScale + 0.5f * sign * ((j & 1) == 0 ? xL : xR));
        }
        // The output taps the reads y before the mixing, with the same split and signs; for N = 8,
        // sumL = y0 - y2 + y4 - y6 and sumR = y1 - y3 + y5 - y7.
        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < N; j += 2) {
            const bool negative = (j & 2) != 0;
            sumL = negative ? sumL - y[j] : sumL + y[j];
            sumR = negative ? sumR - y[j + 1] : sumR + y[j + 1];
        }
        outL = sumL * outputGain;
        outR = sumR * outputGain;
    }
};

// What each block of the run sets: glides up and down, a freeze, a reset,
// modulation from none to full, a rate of 0, and a size beyond the lines.
struct Settings {
    float decay, size, damp, lowMult, mod, rate, diffusion;
    bool freeze;
};

// Each row holds for 12 blocks. The second row goes below every floor (decay 0.01, damping 3 Hz,
// diffusion -1) and the third above the clamps (damping 30000 Hz, diffusion 2).
constexpr Settings settings[] = {
    { 2.0f, 1.0f, 8000.0f, 1.0f, 0.3f, 0.5f, 0.6f, false },  { 0.01f, 0.3f, 3.0f, 0.2f, 0.0f, 0.0f, -1.0f, false },
    { 30.0f, 2.0f, 30000.0f, 3.0f, 1.0f, 4.0f, 2.0f, false }, { 5.0f, 2.0f, 9000.0f, 1.5f, 0.8f, 2.0f, 0.8f, true },
    { 3.0f, 0.6f, 6000.0f, 0.7f, 0.5f, 1.0f, 0.4f, false },   { 8.0f, 9.0f, 12000.0f, 1.0f, 1.0f, 3.0f, 0.9f, false },
    { 1.0f, 0.05f, 2000.0f, 1.0f, 0.6f, 1.5f, 0.2f, false },
};

// fedBack drives processEach with each input built from the previous output.
enum class Form { sampleBySample, blocks, fedBack };

template <int N>
void expectMatchesReference(const float* table, float maxScale, double rate, Form form)
{
    auto fast = std::make_unique<oq::Fdn<N>>();
    auto plain = std::make_unique<ReferenceFdn<N>>();
    fast->prepare(rate, table, maxScale);
    plain->prepare(rate, table, maxScale);
    std::mt19937 rng(N + (int) form);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Single-sample and odd lengths make blocks end at varied points; one cycle of lengths adds up
    // to 1175 samples.
    const int lengths[] = { 512, 1, 37, 256, 64, 300, 5 };
    float inL[512], inR[512], outL[512], outR[512];
    float backL = 0.0f, backR = 0.0f, plainBackL = 0.0f, plainBackR = 0.0f;
    int n = 0, heard = 0;
    for (int block = 0; n < 70000; ++block) {
        // Both networks get the same set call on every block, even when the row has not changed.
        const Settings& s = settings[(block / 12) % 7];
        fast->set(s.decay, s.size, s.damp, s.lowMult, s.mod, s.rate, s.diffusion, s.freeze);
        plain->set(s.decay, s.size, s.damp, s.lowMult, s.mod, s.rate, s.diffusion, s.freeze);
        // A mid-run reset checks that both networks resume alike from cleared lines while keeping
        // their LFO phases and glide.
        if (block == 150) {
            fast->reset();
            plain->reset();
        }
        const int len = lengths[block % 7];
        for (int i = 0; i < len; ++i) {
            // The input is noise for the first 20000 samples, then 300-sample bursts every 9000,
            // so decaying tails are compared too. The right input is zero wherever the left is.
            inL[i] = n + i < 20000 || (n + i) % 9000 < 300 ? dist(rng) : 0.0f;
            inR[i] = 0.5f * dist(rng) * std::fabs(inL[i]);
        }
        if (form == Form::sampleBySample) {
            for (int i = 0; i < len; ++i)
                fast->process(inL[i], inR[i], outL[i], outR[i]);
        } else if (form == Form::blocks) {
            fast->processBlock(inL, inR, outL, outR, len);
        } else {
            // processEach asks for input i and then hands back output i; input i uses output i -
            // 1, so the block must run strictly in sample order.
            fast->processEach(
                len,
                [&](int i, float& xL, float& xR) {
                    xL = inL[i] + 0.45f * backL;
                    xR = inR[i] - 0.45f * backR;
                },
                [&](int i, float yL, float yR) {
                    outL[i] = backL = yL;
                    outR[i] = backR = yR;
                });
        }
        for (int i = 0; i < len; ++i, ++n) {
            float l, r;
            if (form == Form::fedBack) {
                // The reference feeds back its own previous outputs the same way, so any
                // difference would compound.
                plain->process(inL[i] + 0.45f * plainBackL, inR[i] - 0.45f * plainBackR, l, r);
                plainBackL = l;
                plainBackR = r;
            } else {
                plain->process(inL[i], inR[i], l, r);
            }
            // Exact equality: the SIMD network must round every step as this scalar code does.
            ASSERT_EQ(outL[i], l) << "sample " << n;
            ASSERT_EQ(outR[i], r) << "sample " << n;
            // The count of non-zero outputs keeps a silent network from passing.
            heard += l != 0.0f;
        }
    }
    EXPECT_GT(heard, 50000); // not a silent network
}

class FdnReference : public oqtest::OnEachPath {};

TEST_P(FdnReference, EightLinesMatchThePlainNetwork)
{
    for (Form form : { Form::sampleBySample, Form::blocks, Form::fedBack }) {
        SCOPED_TRACE((int) form);
        expectMatchesReference<8>(oq::ms::hall, 2.6f, 48000.0, form);
        expectMatchesReference<8>(oq::ms::room, 1.8f, 44100.0, form);
    }
}

TEST_P(FdnReference, SixteenLinesMatchThePlainNetwork)
{
    for (Form form : { Form::sampleBySample, Form::blocks, Form::fedBack }) {
        SCOPED_TRACE((int) form);
        // Sixteen lines at 96 kHz add the butterfly pass of stride 8.
        expectMatchesReference<16>(oq::ms::nave, 2.2f, 96000.0, form);
    }
}

OQ_ON_EACH_PATH(FdnReference);

} // namespace
