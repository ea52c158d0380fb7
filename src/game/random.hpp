#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

namespace vs3 {

// 32-bit Mersenne Twister with the standard 19937 parameters and seeding.
using RandomEngine = std::mt19937;

// A uniform real in [a, b) from exactly one engine output, in single precision.
template <class Engine>
float uniformReal(Engine& engine, float a, float b) {
    // float(output) may round up to 2^32; keep u strictly below 1.
    const float u = std::min(static_cast<float>(engine()) * 2.3283064365386963e-10f, 0.99999994f);
    return a + (b - a) * u;
}

// A uniform integer in [a, b] (inclusive) over one engine.
template <class Engine>
int uniformInt(Engine& engine, int a, int b) {
    return std::uniform_int_distribution<int>(a, b)(engine);
}

}  // namespace vs3
