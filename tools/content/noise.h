// Deterministic value noise for the content generator: the same seed gives
// the same figures, pictures and landscapes on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content {

inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x27d4eb2dU ^ y * 0x165667b1U ^ seed * 0x9e3779b9U;
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  h *= 0x297a2d39U;
  h ^= h >> 15;
  return h;
}

inline float Random01(uint32_t x, uint32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// Smooth noise in [0, 1] over the plane, one lattice cell per unit.
inline float ValueNoise(float x, float y, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto r = [&](int dx, int dy) {
    return Random01(static_cast<uint32_t>(ix + dx), static_cast<uint32_t>(iy + dy), seed);
  };
  float a = r(0, 0) + (r(1, 0) - r(0, 0)) * tx;
  float b = r(0, 1) + (r(1, 1) - r(0, 1)) * tx;
  return a + (b - a) * ty;
}

// Several octaves of value noise, in [0, 1].
inline float Fractal(float x, float y, uint32_t seed, int octaves = 4) {
  float sum = 0, amplitude = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101) * amplitude;
    norm += amplitude;
    x *= 2.03f, y *= 2.03f, amplitude *= 0.5f;
  }
  return sum / norm;
}

struct Rgb {
  float r, g, b;
};

inline Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Writes `c`, clamped to 0…1, as an opaque RGBA pixel at `rgba`.
inline void StoreOpaque(uint8_t* rgba, Rgb c) {
  rgba[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255);
  rgba[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255);
  rgba[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255);
  rgba[3] = 255;
}

}  // namespace content
