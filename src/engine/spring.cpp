/*
 * Simulates one spring per channel. Input plus soft-clipped feedback passes a chain of dispersion
 * stages, then a low-pass and a high-pass. The filtered signal is both the output (times 1.2) and
 * what is pushed into that channel's spring delay line, whose modulated tap becomes the next
 * feedback. set derives the delays, feedback gains and filter corners. process runs one sample;
 * processBlock runs the same loop in chunks through runChunk, which reorders the disperser work
 * stage by stage. takeBack restores the LFO phase and the delay write positions for dropped
 * samples.
 */
#include "engine/spring.h"

#include "engine/maths.h"
#include "engine/soft_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/lanes.h"

namespace oq {

void Spring::prepare(double rate)
{
    sampleRate = (float) rate;
    // 0.12 s is 5760 samples at 48 kHz; with size and charA at 1 the two spring delays come to
    // 4560 and about 5153 samples.
    for (DelayLine& line : springLines)
        line.prepare((int) (0.12 * rate));
    reset();
}

void Spring::reset()
{
    for (auto& channel : dispersers)
        for (Stage& s : channel)
            s = Stage {};
    for (DelayLine& line : springLines)
        line.clear();
    for (int c = 0; c < 2; ++c) {
        lowPass[c].clear();
        highPass[c].clear();
        feedback[c] = 0.0f;
    }
}

void Spring::set(const AlgoParams& p)
{
    frozen = p.freeze;
    const float sr = sampleRate;
    // Example at 48 kHz with size and charA at 0: 0.8 × 0.026 × 48000 = 998.4 samples; the right
    // spring is 13% longer.
    springDelay[0] = (0.45f * p.size + 0.8f) * (0.05f * p.charA + 0.026f) * sr;
    springDelay[1] = 1.13f * springDelay[0];
    dripCoeff = 0.43f * p.charB + 0.35f;
    for (int c = 0; c < 2; ++c)
        feedbackGain[c] = frozen ? 0.999f
                                 : std::min(0.985f, rt60Gain(springDelay[c], sr, p.decaySeconds));
    // dampHz is clamped to 10..6500 Hz and then kept at or below 0.45 of the rate, as is the 110
    // Hz high-pass corner.
    const float lowHz = std::min(std::max(std::min(p.dampHz, 6500.0f), 10.0f), 0.45f * sr);
    const float highHz = std::min(110.0f, 0.45f * sr);
    for (int c = 0; c < 2; ++c) {
        lowPass[c].setLowPass(lowHz, sr, 1.4f);
        highPass[c].setHighPass(highHz, sr, 1.4f);
    }
    modDepth = p.modDepth;
}

void Spring::process(float inL, float inR, float& outL, float& outR)
{
    if (frozen)
        inL = inR = 0.0f;

    // A fixed 0.7 Hz; the shared modulation rate does not drive the springs.
    advancePhase(lfoPhase, 0.7f / sampleRate);
    // m swings by up to 6 samples times modDepth; it is added to the left delay and subtracted
    // from the right.
    const float m = floatSine(twoPi * lfoPhase) * 6.0f * modDepth;

    float xL = 0.6f * inL + feedbackGain[0] * feedback[0];
    float xR = 0.6f * inR + feedbackGain[1] * feedback[1];

    // The two chains are independent; running them side by side lets the
    // CPU overlap their serial dependency chains.
    const float a = dripCoeff;
    Stage* sL = dispersers[0];
    Stage* sR = dispersers[1];
    for (int k = 0; k < numStages; ++k) {
        Stage& l = sL[k];
        Stage& r = sR[k];
        const float yL = a * xL + l.x2 - a * l.y2;
        const float yR = a * xR + r.x2 - a * r.y2;
        l.x2 = l.x1;
        l.x1 = xL;
        l.y2 = l.y1;
        l.y1 = yL;
        r.x2 = r.x1;
        r.x1 = xR;
        r.y2 = r.y1;
        r.y1 = yR;
        xL = yL;
        xR = yR;
    }

    const float hL = highPass[0].process(lowPass[0].process(xL));
    const float hR = highPass[1].process(lowPass[1].process(xR));

    // The feedback read after each push becomes part of the next sample's input.
    springLines[0].push(hL);
    feedback[0] = softClip(springLines[0].read(springDelay[0] + m));
    springLines[1].push(hR);
    feedback[1] = softClip(springLines[1].read(springDelay[1] - m));

    outL = 1.2f * hL;
    outR = 1.2f * hR;
}

void Spring::processBlock(const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    // Saved so that takeBack can replay the LFO from the start of the block.
    blockStartPhase = lfoPhase;
    blockLength = numSamples;
    for (int done = 0; done < numSamples;) {
        const float* l = inL != nullptr ? inL + done : nullptr;
        const float* r = inR != nullptr ? inR + done : nullptr;
        // runChunk always consumes at least one sample, so this loop ends.
        done += runChunk(l, r, outL + done, outR + done, numSamples - done);
    }
}

int Spring::runChunk(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    const float increment = 0.7f / sampleRate;
    DelayLine& lineL = springLines[0];
    DelayLine& lineR = springLines[1];

    // The disperser's inputs, L and R interleaved. Each sample's feedback is
    // read ahead of the pushes as long as its nearest tap lies before this
    // chunk; the chunk ends at the first sample whose read would not.
    alignas(16) float x[2 * maxChunk];
    // fbL and fbR hold the feedback for sample n: the stored value for the first sample, and
    // values read ahead for the later ones.
    float fbL = feedback[0];
    float fbR = feedback[1];
    DelayLine::Position lastL {}, lastR {};
    int n = 0;
    for (;;) {
        advancePhase(lfoPhase, increment);
        const float m = floatSine(twoPi * lfoPhase) * 6.0f * modDepth;
        const float iL = frozen || inL == nullptr ? 0.0f : inL[n];
        const float iR = frozen || inR == nullptr ? 0.0f : inR[n];
        x[2 * n] = 0.6f * iL + feedbackGain[0] * fbL;
        x[2 * n + 1] = 0.6f * iR + feedbackGain[1] * fbR;
        lastL = lineL.position(springDelay[0] + m);
        lastR = lineR.position(springDelay[1] - m);
        // ahead counts the pushes (samples 0 to n−1) that precede this read in the one-sample
        // order.
        const int ahead = ++n;
        const int nearest = std::min(std::max(lastL.c - 1, 1), std::max(lastR.c - 1, 1));
        // The chunk stops at the block end, at the buffer size, or once the reach worked out from
        // the two positions falls within ahead samples. In that last case the read would need a
        // sample not yet pushed, so it waits until after the pushes.
        if (n == numSamples || n == maxChunk || nearest <= ahead)
            break;
        fbL = softClip(lineL.readAhead(lastL, ahead));
        fbR = softClip(lineR.readAhead(lastR, ahead));
    }

    // Stage by stage: y[t] = a x[t] + x[t - 2] - a y[t - 2], so samples t and
    // t + 1 are independent and share a register.
    const float a = dripCoeff;
    // Each Four holds L and R of samples t and t+1.
    const int pairs = n / 2;
    for (int k = 0; k < numStages; ++k) {
        Stage& l = dispersers[0][k];
        Stage& r = dispersers[1][k];
        // x2 and y2 line up with sample t, and x1 and y1 with sample t+1, so every lane sees its
        // value from two samples back.
        Four xp = { l.x2, r.x2, l.x1, r.x1 };
        Four yp = { l.y2, r.y2, l.y1, r.y1 };
        for (int p = 0; p < pairs; ++p) {
            const Four xs = loadAligned<4>(x + 4 * p);
            const Four ys = a * xs + xp - a * yp;
            storeAligned(x + 4 * p, ys);
            // The pair just processed becomes the two-back values for the next pair; after the
            // loop, it becomes the stored state.
            xp = xs;
            yp = ys;
        }
        l.x2 = xp[0];
        r.x2 = xp[1];
        l.x1 = xp[2];
        r.x1 = xp[3];
        l.y2 = yp[0];
        r.y2 = yp[1];
        l.y1 = yp[2];
        r.y1 = yp[3];
        if ((n & 1) != 0) { // the odd last sample, one lane at a time
            float* xs = x + 2 * (n - 1);
            for (int c = 0; c < 2; ++c) {
                Stage& s = c == 0 ? l : r;
                const float y = a * xs[c] + s.x2 - a * s.y2;
                s.x2 = s.x1;
                s.x1 = xs[c];
                s.y2 = s.y1;
                s.y1 = y;
                xs[c] = y;
            }
        }
    }

    // The filters depend on the previous sample, so they run in time order after the dispersers.
    for (int t = 0; t < n; ++t) {
        const float hL = highPass[0].process(lowPass[0].process(x[2 * t]));
        const float hR = highPass[1].process(lowPass[1].process(x[2 * t + 1]));
        lineL.push(hL);
        lineR.push(hR);
        outL[t] = 1.2f * hL;
        outR[t] = 1.2f * hR;
    }
    // The last sample's feedback may reach into this chunk: read it now.
    feedback[0] = softClip(lineL.readAt(lastL));
    feedback[1] = softClip(lineR.readAt(lastR));
    return n;
}

void Spring::takeBack(int numSamples)
{
    const float increment = 0.7f / sampleRate;
    lfoPhase = blockStartPhase;
    // Replays the LFO over the samples kept: with a 64-sample block and 16 taken back, this is 48
    // steps from blockStartPhase.
    for (int t = 0; t < blockLength - numSamples; ++t)
        advancePhase(lfoPhase, increment);
    // Each write index steps back numSamples, wrapped by the mask.
    for (DelayLine& line : springLines)
        line.writeIndex = (line.writeIndex - numSamples) & line.mask;
    // Lowering blockLength keeps any later takeBack measured against the samples still kept.
    blockLength -= numSamples;
}

} // namespace oq
