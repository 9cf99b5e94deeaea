#include "engine/pitch_shifter.h"

#include "engine/cubic4.h"
#include "engine/maths.h"

#include <cmath>
#include <cstring>

namespace oq {

float PitchShifter::process(float in, float ratio) noexcept
{
    line.push(in);
    advance(ratio);
    const float p2 = secondTap();
    return std::sin(piF * phase / window) * line.read(phase + 2.0f)
         + std::sin(piF * p2 / window) * line.read(p2 + 2.0f);
}

void PitchShifter::processPair(PitchShifter& l, PitchShifter& r, float inL, float inR, float ratio, float& outL,
                               float& outR) noexcept
{
    // Prepared, pushed and cleared together, the two run in step: same phase,
    // window and write position. Anything else takes the general path.
    const bool inStep = std::memcmp(&l.phase, &r.phase, sizeof(float)) == 0 && l.window == r.window
                     && l.line.mask == r.line.mask && l.line.writeIndex == r.line.writeIndex
                     && l.line.filled == r.line.filled;
    if (!inStep) {
        outL = l.process(inL, ratio);
        outR = r.process(inR, ratio);
        return;
    }
    l.line.push(inL);
    r.line.push(inR);
    l.advance(ratio);
    r.phase = l.phase;
    const float p2 = l.secondTap();
    const float gainA = std::sin(piF * l.phase / l.window);
    const float gainB = std::sin(piF * p2 / l.window);
    const DelayLine::Position a = l.line.position(l.phase + 2.0f);
    const DelayLine::Position b = l.line.position(p2 + 2.0f);
    // Four reads in one: left at a and b, right at a and b.
    alignas(16) float reads[4];
    store(reads, cubic4(tapsOf(l.line, a.c), tapsOf(l.line, b.c), tapsOf(r.line, a.c), tapsOf(r.line, b.c),
                        Four{ a.f, b.f, a.f, b.f }));
    outL = gainA * reads[0] + gainB * reads[1];
    outR = gainA * reads[2] + gainB * reads[3];
}

} // namespace oq
