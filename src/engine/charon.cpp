/*
 * Feeds each channel through three allpass diffusers in series and then into the 16-line network.
 * prepare sizes the buffers and drops the cached read positions, and set hands the decay controls
 * to the network and keeps charA as bloom. placeReads recomputes the six read positions only when
 * bloom or the rate has changed. process runs one sample. processBlock runs stretches that read
 * before writing, and takeBack winds the lines back for samples of the last block the caller
 * discards.
 */
#include "engine/charon.h"

#include "engine/allpass.h"
#include "engine/cubic4.h"
#include "engine/delay_tables.h"

namespace oq {

void Charon::prepare(double rate)
{
    sampleRate = (float) rate;
    fdn.prepare(rate, ms::nave, 2.2f);
    for (DelayLine& line : bloomDiffusers)
        line.prepare((int) (0.18 * rate) + 64);
    // NaN equals nothing, so the next placeReads always recomputes.
    positionsBloom = std::numeric_limits<float>::quiet_NaN(); // new buffers, new positions
}

void Charon::reset()
{
    fdn.reset();
    for (DelayLine& line : bloomDiffusers)
        line.clear();
}

void Charon::set(const AlgoParams& p)
{
    fdn.set(p.decaySeconds, 1.2f * p.size + 0.8f, p.dampHz, p.lowMult, p.modDepth, 0.7f * p.modRate, p.charB,
            p.freeze);
    bloom = p.charA;
}

void Charon::placeReads() noexcept
{
    if (bloom == positionsBloom && sampleRate == positionsRate)
        return;
    const float spread = 0.95f * bloom + 0.05f;
    // The mask bounds every whole part, so the minimum starts there.
    shortestRead = bloomDiffusers[0].mask;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) {
            // Example: bloom 0.5 at 48 kHz gives spread 0.525, and left stage 1 gives 0.525 ×
            // 0.043 × 48000 + 4 = 1087.6 samples.
            const float d = spread * (channelFactor[c] * stageSeconds[j] * sampleRate) + 4.0f;
            positions[3 * c + j] = bloomDiffusers[3 * c + j].position(d);
            fractions[3 * c + j] = positions[3 * c + j].f;
            shortestRead = std::min(shortestRead, positions[3 * c + j].c);
        }
    positionsBloom = bloom;
    positionsRate = sampleRate;
}

void Charon::process(float inL, float inR, float& outL, float& outR)
{
    // Feedback rises with bloom: 0.25 at 0, 0.5 at 0.5.
    const float g = 0.5f * bloom + 0.25f;
    placeReads();

    // All six read before any is written, four and two at a time; the
    // last two lanes of the second group repeat line 5 and are not used.
    alignas(16) float v[8];
    const DelayLine* const d = bloomDiffusers;
    const DelayLine::Position* const p = positions;
    store(v, cubic4(tapsOf(d[0], p[0].c), tapsOf(d[1], p[1].c), tapsOf(d[2], p[2].c), tapsOf(d[3], p[3].c),
                    load<4>(fractions)));
    store(v + 4, cubic4(tapsOf(d[4], p[4].c), tapsOf(d[5], p[5].c), tapsOf(d[5], p[5].c), tapsOf(d[5], p[5].c),
                        load<4>(fractions + 4)));
    float x[2] = { inL, inR };
    // Each stage's output is the next stage's input, as in allpass(), with the reads already
    // taken.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) {
            const int k = 3 * c + j;
            const float s = x[c] + g * v[k];
            bloomDiffusers[k].push(s);
            x[c] = v[k] - g * s;
        }
    fdn.process(x[0], x[1], outL, outR);
}

void Charon::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    fdn.markBlockStart();
    blockLength = numSamples;
    placeReads();
    // Stage by stage over stretches that each diffuser's reads reach behind.
    const int stretch = std::min(shortestRead - 2, 256);
    // Reads too short for any stretch fall back to one sample at a time.
    if (stretch < 1) {
        for (int i = 0; i < numSamples; ++i)
            process(inL != nullptr ? inL[i] : 0.0f, inR != nullptr ? inR[i] : 0.0f, outL[i], outR[i]);
        return;
    }
    const float g = 0.5f * bloom + 0.25f;
    alignas(16) float x[2][256 + 4], scratch[256 + 4];
    const float* const in[2] = { inL, inR };
    for (int done = 0; done < numSamples;) {
        const int n = std::min(numSamples - done, stretch);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i)
                x[c][i] = in[c] != nullptr ? in[c][done + i] : 0.0f;
            for (int j = 0; j < 3; ++j)
                allpassStretch(bloomDiffusers[3 * c + j], positions[3 * c + j], g, x[c], scratch, n);
        }
        fdn.processBlock(x[0], x[1], outL + done, outR + done, n);
        done += n;
    }
}

void Charon::takeBack(int numSamples)
{
    // blockLength counts the block's samples still kept, so repeated takeBacks count from what
    // remains.
    fdn.rewind(blockLength, blockLength - numSamples);
    for (DelayLine& line : bloomDiffusers)
        line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    blockLength -= numSamples;
}

} // namespace oq
