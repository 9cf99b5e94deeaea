#pragma once

#include "engine/allpass.h"
#include "engine/delay_line.h"
#include "engine/filters.h"

#include <algorithm>
#include <cmath>

namespace oq {

// Late-reverb tank: four input allpasses per channel, N modulated lines
// coupled through a normalised Hadamard matrix, each line split at 260 Hz
// so the low band decays at its own rate, then damped.
template <int N>
class Fdn {
    static_assert(N == 8 || N == 16, "the network comes in 8 and 16 lines");

public:
    struct Line {
        DelayLine line;
        float currentDelay = 100.0f;
        float targetDelay = 100.0f;
        float gain = 0.5f;
        float lowGain = 0.5f;
        float modDepth = 0.0f;
        float lfoRate = 0.1f;
        OnePole damping;
        OnePole split;
        double lfoPhase = 0.0;
    };

    Line lines[N];
    float baseMs[N] = {};
    DelayLine inputAllpasses[8];
    float allpassDelays[8] = {};
    float sampleRate = 48000.0f;
    float allpassGain = 0.6f;
    float modRate = 1.0f;
    bool frozen = false;

    static constexpr float matrixScale = N == 8 ? 0.35355338f : 0.25f;
    static constexpr float outputGain = N == 8 ? 0.56568545f : 0.4f;

    void prepare(double rate, const float* lengthsMs, float maxScale)
    {
        static constexpr float apMs[4] = { 4.71f, 3.61f, 12.73f, 9.31f };
        sampleRate = (float) rate;
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            baseMs[i] = lengthsMs[i];
            l.line.prepare((int) (baseMs[i] * maxScale * 0.001f * sampleRate) + 600);
            l.lfoPhase = (double) i / (double) N;
            l.lfoRate = 0.07f + 0.093f * (float) ((7 * i) % N) / (float) N;
        }
        for (int k = 0; k < 4; ++k) {
            const int size = (int) (apMs[k] * 1.1f * 0.001f * sampleRate) + 72;
            inputAllpasses[k].prepare(size);
            inputAllpasses[4 + k].prepare(size);
            allpassDelays[k] = apMs[k] * 0.001f * sampleRate;
            allpassDelays[4 + k] = apMs[k] * 1.07f * 0.001f * sampleRate;
        }
        reset();
        set(2.0f, 1.0f, 8000.0f, 1.0f, 0.3f, 0.5f, 0.6f, false);
        for (Line& l : lines)
            l.currentDelay = l.targetDelay;
    }

    void reset()
    {
        for (Line& l : lines) {
            l.line.clear();
            l.damping.state = 0.0f;
            l.split.state = 0.0f;
        }
        for (DelayLine& ap : inputAllpasses)
            ap.clear();
    }

    void set(float decaySeconds, float sizeScale, float dampHz, float lowMult, float modDepth,
             float rateMultiplier, float diffusion, bool freeze)
    {
        frozen = freeze;
        allpassGain = std::clamp(diffusion, 0.0f, 1.0f) * 0.4f + 0.35f;
        modRate = rateMultiplier;
        const float t = std::max(decaySeconds, 0.05f);
        const float tLow = std::max(lowMult * decaySeconds, 0.05f);
        const float m = std::clamp(modDepth, 0.0f, 1.0f);
        const float sr = sampleRate;
        const float nyq = 0.49f * sr;
        const float splitCoeff = OnePole::coeffFor(std::min(260.0f, nyq), sr);
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            l.targetDelay = std::max(24.0f, baseMs[i] * sizeScale * 0.001f * sr);
            float fd;
            if (!frozen) {
                l.gain = std::pow(10.0f, -3.0f * l.targetDelay / sr / t);
                l.lowGain = std::min(0.9995f, std::pow(10.0f, -3.0f * l.targetDelay / sr / tLow));
                fd = std::min(std::max(dampHz, 10.0f), nyq);
            } else {
                l.gain = 1.0f;
                l.lowGain = 1.0f;
                fd = nyq;
            }
            l.damping.coeff = OnePole::coeffFor(fd, sr);
            l.split.coeff = splitCoeff;
            l.modDepth = std::min(0.08f * l.targetDelay, 0.012f * sr) * m;
        }
    }

    void process(float inL, float inR, float& outL, float& outR) noexcept
    {
        if (frozen)
            inL = inR = 0.0f;
        float xL = inL;
        float xR = inR;
        for (int k = 0; k < 4; ++k) {
            xL = allpass(inputAllpasses[k], allpassDelays[k], allpassGain, xL);
            xR = allpass(inputAllpasses[4 + k], allpassDelays[4 + k], allpassGain, xR);
        }

        float y[N];
        for (int i = 0; i < N; ++i) {
            Line& l = lines[i];
            l.currentDelay += (l.targetDelay - l.currentDelay) * 0.0008f;
            l.lfoPhase += (double) (l.lfoRate * modRate / sampleRate);
            if (l.lfoPhase >= 1.0)
                l.lfoPhase -= 1.0;
            const float s = (float) std::sin(6.283185307179586 * l.lfoPhase);
            const float v = l.line.read(s * l.modDepth + l.currentDelay + l.modDepth + 2.0f);
            const float lo = l.split.process(v);
            float out = (v - lo) * l.gain + lo * l.lowGain;
            if (!frozen)
                out = l.damping.process(out);
            y[i] = out;
        }

        float f[N];
        std::copy(y, y + N, f);
        for (int h = 1; h < N; h *= 2)
            for (int i = 0; i < N; i += 2 * h)
                for (int j = i; j < i + h; ++j) {
                    const float a = f[j];
                    const float b = f[j + h];
                    f[j] = a + b;
                    f[j + h] = a - b;
                }

        for (int j = 0; j < N; ++j) {
            const float x = (j & 1) == 0 ? xL : xR;
            const float inject = (j & 2) == 0 ? 0.5f * x : -0.5f * x;
            lines[j].line.push(f[j] * matrixScale + inject);
        }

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
};

} // namespace oq
