#pragma once

#include "engine/lanes.h"

namespace oq {

// Transposed direct form II section, normalised to a0 = 1.
struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    // Cookbook forms; alphaDivisor is twice Q. The state is kept so
    // coefficients can change every block without a click.
    void setLowPass(float hz, float sampleRate, float alphaDivisor);
    void setHighPass(float hz, float sampleRate, float alphaDivisor);

    float process(float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { z1 = z2 = 0.0f; }
};

// One-pole low-pass; x - state is its complementary high band.
struct OnePole {
    float state = 0.0f;
    float coeff = 1.0f;

    static float coeffFor(float hz, float sampleRate);

    float process(float x) noexcept
    {
        state = (x - state) * coeff + state;
        return state;
    }
};

// Left and right filters that share their coefficients, run side by side:
// the left's state in lane 0, the right's in lane 1, each lane doing the
// arithmetic of process. Loads the states, and puts them back on store.
struct BiquadPair {
    Four b0, b1, b2, a1, a2, z1, z2;

    explicit BiquadPair(const Biquad (&f)[2]) noexcept
        : b0(splat<Four>(f[0].b0)), b1(splat<Four>(f[0].b1)), b2(splat<Four>(f[0].b2)), a1(splat<Four>(f[0].a1)),
          a2(splat<Four>(f[0].a2)), z1(Four{ f[0].z1, f[1].z1, 0.0f, 0.0f }), z2(Four{ f[0].z2, f[1].z2, 0.0f, 0.0f })
    {
    }

    Four process(Four x) noexcept
    {
        const Four y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void store(Biquad (&f)[2]) const noexcept
    {
        f[0].z1 = z1[0];
        f[1].z1 = z1[1];
        f[0].z2 = z2[0];
        f[1].z2 = z2[1];
    }
};

struct OnePolePair {
    Four coeff, state;

    explicit OnePolePair(const OnePole (&f)[2]) noexcept
        : coeff(splat<Four>(f[0].coeff)), state(Four{ f[0].state, f[1].state, 0.0f, 0.0f })
    {
    }

    Four process(Four x) noexcept
    {
        state = (x - state) * coeff + state;
        return state;
    }

    void store(OnePole (&f)[2]) const noexcept
    {
        f[0].state = state[0];
        f[1].state = state[1];
    }
};

} // namespace oq
