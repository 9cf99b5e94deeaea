#pragma once

#include <cmath>
#include <cstring>

namespace oq {

// One-pole smoother of a control value; coeff is the share of the
// remaining distance that survives one sample.
struct Smoother {
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 0.0f;

    void setTime(float seconds, float sampleRate) { coeff = std::exp(-1.0f / (seconds * sampleRate)); }

    float step() noexcept
    {
        current = (current - target) * coeff + target;
        return current;
    }

    void snap() noexcept { current = target; }

    // True when a step would leave current exactly as it is (to the bit), so
    // that every further step would too: the value can be held instead.
    bool settled() const noexcept
    {
        const float next = (current - target) * coeff + target;
        return std::memcmp(&next, &current, sizeof next) == 0;
    }
};

} // namespace oq
