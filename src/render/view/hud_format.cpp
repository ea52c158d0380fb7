/*
 * Formats numbers and loadout labels for HUD text. whole and ceiling round in double, then pass
 * the result through saturate, which maps NaN to 0 and clamps it to the int32 range. Huge or
 * infinite values therefore print as the int32 limits instead of overflowing the cast.
 */
#include "render/view/hud_format.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/loadouts.hpp"

namespace vs3 {

namespace {

// The limits convert to double exactly, so values at or beyond them are caught before the cast.
long long saturate(double value) {
    if (std::isnan(value)) return 0;
    constexpr auto low = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (value <= low) return std::numeric_limits<int32_t>::min();
    if (value >= high) return std::numeric_limits<int32_t>::max();
    return static_cast<long long>(value);
}

}  // namespace

std::string whole(float value) {
    return std::to_string(saturate(std::trunc(static_cast<double>(value))));
}

std::string ceiling(float value) {
    return std::to_string(saturate(std::ceil(static_cast<double>(value))));
}

std::string seconds2(float value) {
    char buffer[64];
    // A 64-byte buffer holds any float at two decimals: 3.5f prints "3.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return buffer;
}

float fuelCapacity(int32_t loadout) {
    return loadoutStats(loadout).fuel;
}

std::string loadoutLabel(int32_t loadout, bool fullWidth) {
    const char* gap = fullWidth ? "  " : " ";
    switch (loadout) {
        case Interceptor:
            return std::string("INTERCEPTOR") + gap + "F109 A47 M0";
        case Minelayer:
            return std::string("MINELAYER") + gap + "F182 A16 M8";
        // Any loadout that is not Interceptor or Minelayer reads as balanced.
        default:
            return std::string("BALANCED") + gap + "F182 A31 M4";
    }
}

}  // namespace vs3
