#include "engine/early_reflections.h"

#include "engine/maths.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/lanes.h"

namespace oq {

namespace {
constexpr int numTaps = EarlyReflections::numTaps;

// Tap times in ms, left and right.
constexpr float tapMsL[numTaps] = { 4.3f, 7.9f, 11.3f, 15.7f, 19.1f, 23.9f, 29.3f, 34.7f, 41.1f, 47.3f, 55.9f, 63.1f };
constexpr float tapMsR[numTaps] = { 5.1f, 8.7f, 12.9f, 14.3f, 21.7f, 25.3f, 31.9f, 37.1f, 43.7f, 51.3f, 58.1f, 66.7f };

// The gains never change, so they are evaluated once, with the same
// single-precision exponential a per-sample evaluation would use.
std::array<float, numTaps> computeTapGains()
{
    std::array<float, numTaps> g {};
    for (int i = 0; i < numTaps; ++i)
        g[(size_t) i] = std::exp(-0.22f * (float) i) * ((i % 2) == 0 ? 0.9f : -0.8f);
    return g;
}

const std::array<float, numTaps> tapGains = computeTapGains();

// Slots s .. s + W - 1 of a power-of-two buffer, wrapping.
template <int W>
OQ_LANES Floats<W> slots(const float* b, int s, int mask) noexcept
{
    if (s + W - 1 <= mask)
        return load<W>(b + s);
    return gather<Floats<W>>([&](int i) { return b[(s + i) & mask]; });
}

// int(ms * scale * 0.001 * rate) held to [1, mask - 2], clamping before the
// conversion so that no value is out of the int range.
int tapSamples(float ms, float scale, float rate, int mask) noexcept
{
    return truncateClamped(ms * scale * 0.001f * rate, 1, mask - 2);
}
} // namespace

// The tap sums of processBlock W samples at a time, from sample j up to
// `end`; every lane adds its taps in order.
template <int W>
OQ_LANES void EarlyReflections::sumTaps(const float* b, int start, int mask, int j, int end, float* sumL,
                                        float* sumR) const noexcept
{
    for (; j < end; j += W) {
        Floats<W> accL = {}, accR = {};
        for (int i = 0; i < numTaps; ++i) {
            const float g = tapGains[(size_t) i];
            accL = accL + g * slots<W>(b, (start + j + 1 - tapsL[i]) & mask, mask);
            accR = accR + g * slots<W>(b, (start + j + 1 - tapsR[i]) & mask, mask);
        }
        store(sumL + j, accL);
        store(sumR + j, accR);
    }
}

// Whole eights of samples on the wide path.
OQ_WIDE void EarlyReflections::sumTapsWide(const float* b, int start, int mask, int end, float* sumL,
                                           float* sumR) const noexcept
{
    sumTaps<8>(b, start, mask, 0, end, sumL, sumR);
}

void EarlyReflections::prepare(double rate)
{
    wide = useWideSimd();
    sampleRate = (float) rate;
    line.prepare((int) (0.25 * rate));
    lowpassL.state = 0.0f;
    lowpassR.state = 0.0f;
    cachedScale = cachedTone = std::numeric_limits<float>::quiet_NaN(); // the rate and the line changed
}

void EarlyReflections::reset() noexcept
{
    line.clear();
    lowpassL.state = 0.0f;
    lowpassR.state = 0.0f;
}

void EarlyReflections::process(float in, float scale, float tone, float& outL, float& outR) noexcept
{
    line.push(in);
    if (!(scale == cachedScale)) {
        for (int i = 0; i < numTaps; ++i) {
            tapsL[i] = tapSamples(tapMsL[i], scale, sampleRate, line.mask);
            tapsR[i] = tapSamples(tapMsR[i], scale, sampleRate, line.mask);
        }
        cachedScale = scale;
    }
    float sumL = 0.0f;
    float sumR = 0.0f;
    if (line.full()) {
        for (int i = 0; i < numTaps; ++i) {
            const float g = tapGains[(size_t) i];
            sumL += g * line.tapFull(tapsL[i]);
            sumR += g * line.tapFull(tapsR[i]);
        }
    } else {
        for (int i = 0; i < numTaps; ++i) {
            const float g = tapGains[(size_t) i];
            sumL += g * line.tap(tapsL[i]);
            sumR += g * line.tap(tapsR[i]);
        }
    }

    if (!(tone == cachedTone)) {
        const float fc = std::min(std::max(1500.0f * std::pow(12.0f, std::clamp(tone, 0.0f, 1.0f)), 10.0f),
                                  0.49f * sampleRate);
        const float c = OnePole::coeffFor(fc, sampleRate);
        lowpassL.coeff = c;
        lowpassR.coeff = c;
        cachedTone = tone;
    }

    outL = 0.45f * lowpassL.process(sumL);
    outR = 0.45f * lowpassR.process(sumR);
}

void EarlyReflections::processBlock(const float* in, float scale, float tone, float* outL, float* outR,
                                    int numSamples) noexcept
{
    constexpr int chunk = 256;
    if (numSamples > chunk) {
        for (int done = 0; done < numSamples; done += chunk) {
            const int n = std::min(chunk, numSamples - done);
            processBlock(in != nullptr ? in + done : nullptr, scale, tone, outL + done, outR + done, n);
        }
        return;
    }
    // The block form pushes the whole block first, then reads each sample's
    // taps behind its own push: that needs a full line (nothing to silence)
    // and taps short enough not to reach the block's later pushes.
    int longest = 0;
    if (scale == cachedScale)
        for (int i = 0; i < numTaps; ++i)
            longest = std::max(longest, std::max(tapsL[i], tapsR[i]));
    if (!line.full() || !(scale == cachedScale) || longest > line.mask + 1 - numSamples) {
        for (int j = 0; j < numSamples; ++j)
            process(in != nullptr ? in[j] : 0.0f, scale, tone, outL[j], outR[j]);
        return;
    }
    if (!(tone == cachedTone)) {
        process(in != nullptr ? in[0] : 0.0f, scale, tone, outL[0], outR[0]);
        if (numSamples > 1)
            processBlock(in != nullptr ? in + 1 : nullptr, scale, tone, outL + 1, outR + 1, numSamples - 1);
        return;
    }

    const int start = line.writeIndex; // where sample 0 is pushed
    for (int j = 0; j < numSamples; ++j)
        line.push(in != nullptr ? in[j] : 0.0f);

    // Four (or eight) samples side by side.
    alignas(32) float sumL[256 + 8], sumR[256 + 8];
    const float* b = line.buffer.data();
    const int mask = line.mask;
    int j = 0;
    if (wide) {
        j = numSamples / 8 * 8;
        sumTapsWide(b, start, mask, j, sumL, sumR);
    }
    sumTaps<4>(b, start, mask, j, numSamples, sumL, sumR);
    for (int k = 0; k < numSamples; ++k) {
        outL[k] = 0.45f * lowpassL.process(sumL[k]);
        outR[k] = 0.45f * lowpassR.process(sumR[k]);
    }
}

} // namespace oq
