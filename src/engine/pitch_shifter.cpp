#include "engine/pitch_shifter.h"

#include "engine/maths.h"

#include <cmath>

namespace oq {

float PitchShifter::process(float in, float ratio) noexcept
{
    line.push(in);
    advance(ratio);
    const float p2 = std::fmod(phase + 0.5f * window, window);
    return std::sin(piF * phase / window) * line.read(phase + 2.0f)
         + std::sin(piF * p2 / window) * line.read(p2 + 2.0f);
}

} // namespace oq
