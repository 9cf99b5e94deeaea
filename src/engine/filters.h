#pragma once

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

} // namespace oq
