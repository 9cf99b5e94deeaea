#include "engine/plate.h"

#include "engine/allpass.h"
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

void Plate::process(float inL, float inR, float& outL, float& outR)
{
    scale += (targetScale - scale) * 0.0008f;
    const float L = scale;
    const float sr = sampleRate;

    float x = frozen ? 0.0f : 0.5f * (inL + inR);
    bandwidthState += (x - bandwidthState) * bandwidth;
    x = bandwidthState;

    x = allpass(inputDiffusers[0], diffuserLength[0] * L, 0.75f * density, x);
    x = allpass(inputDiffusers[1], diffuserLength[1] * L, 0.75f * density, x);
    x = allpass(inputDiffusers[2], diffuserLength[2] * L, 0.625f * density, x);
    x = allpass(inputDiffusers[3], diffuserLength[3] * L, 0.625f * density, x);
    const float d = x;

    advancePhase(lfoPhase1, modRate / sr);
    advancePhase(lfoPhase2, 0.83f * modRate / sr);
    const float m1 = floatSine(twoPi * lfoPhase1) * excursion;
    const float m2 = floatSine(twoPi * lfoPhase2) * excursion;

    // Left half, fed by the right half's output of the previous sample.
    float a = d + decayGain * tankOutR;
    a = allpass(tankAllpasses[0], tankAllpassLength[0] * L + excursion + m1 + 2.0f, -0.7f, a);
    tankDelays[0].push(a);
    float b = tankDelays[0].tap(wholeSamples(tankDelayLength[0], L));
    b = dampingL.process(b) * decayGain;
    b = allpass(tankAllpasses[1], tankAllpassLength[1] * L, 0.5f, b);
    tankDelays[1].push(b);
    tankOutL = tankDelays[1].tap(wholeSamples(tankDelayLength[1], L));

    // Right half, fed by the left half's output of this sample.
    a = d + decayGain * tankOutL;
    a = allpass(tankAllpasses[2], tankAllpassLength[2] * L + excursion + m2 + 2.0f, -0.7f, a);
    tankDelays[2].push(a);
    b = tankDelays[2].tap(wholeSamples(tankDelayLength[2], L));
    b = dampingR.process(b) * decayGain;
    b = allpass(tankAllpasses[3], tankAllpassLength[3] * L, 0.5f, b);
    tankDelays[3].push(b);
    tankOutR = tankDelays[3].tap(wholeSamples(tankDelayLength[3], L));

    const auto tap = [L](const DelayLine& line, float n) { return line.tap(wholeSamples(n, L)); };
    const DelayLine& d1 = tankDelays[0];
    const DelayLine& d2 = tankDelays[1];
    const DelayLine& d3 = tankDelays[2];
    const DelayLine& d4 = tankDelays[3];
    const DelayLine& a2 = tankAllpasses[1];
    const DelayLine& a4 = tankAllpasses[3];
    outL = 0.6f * (tap(d3, 266.0f) + tap(d3, 2974.0f) - tap(a4, 1913.0f) + tap(d4, 1996.0f)
                   - tap(d1, 1990.0f) - tap(a2, 187.0f) - tap(d2, 1066.0f));
    outR = 0.6f * (tap(d1, 353.0f) + tap(d1, 3627.0f) - tap(a2, 1228.0f) + tap(d2, 2673.0f)
                   - tap(d3, 2111.0f) - tap(a4, 335.0f) - tap(d4, 121.0f));
}

} // namespace oq
