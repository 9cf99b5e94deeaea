#pragma once

// Deterministic lattice noise shared by the screen's decay display and the
// planet image: same inputs, same picture, on every machine.
namespace oqui {

// Integer hash of a lattice point, 0..1 (32-bit wrap-around arithmetic).
float noiseHash(int ix, int iy) noexcept;

// Smooth value noise, 0..1: the four corner hashes blended with a cubic fade.
float valueNoise(float x, float y) noexcept;

} // namespace oqui
