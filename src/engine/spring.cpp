#include "engine/spring.h"

#include "engine/maths.h"
#include "engine/soft_clip.h"

#include <algorithm>
#include <cmath>

namespace oq {

void Spring::prepare(double rate)
{
    sampleRate = (float) rate;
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
    springDelay[0] = (0.45f * p.size + 0.8f) * (0.05f * p.charA + 0.026f) * sr;
    springDelay[1] = 1.13f * springDelay[0];
    dripCoeff = 0.43f * p.charB + 0.35f;
    for (int c = 0; c < 2; ++c)
        feedbackGain[c] = frozen ? 0.999f
                                 : std::min(0.985f, rt60Gain(springDelay[c], sr, p.decaySeconds));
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

    springLines[0].push(hL);
    feedback[0] = softClip(springLines[0].read(springDelay[0] + m));
    springLines[1].push(hR);
    feedback[1] = softClip(springLines[1].read(springDelay[1] - m));

    outL = 1.2f * hL;
    outR = 1.2f * hR;
}

} // namespace oq
