#pragma once

#include <string>

#include "game/records.hpp"

namespace vs3 {

// Numbers as the head-up display writes them.

// A float truncated toward zero in decimal; out-of-range values saturate and NaN reads 0.
std::string whole(float value);
// The smallest whole number not below the value, in decimal.
std::string ceiling(float value);
// Two decimals, as race times are shown.
std::string seconds2(float value);
// A full tank of a loadout: the interceptor flies lighter.
float fuelCapacity(int32_t loadout);
// The tactics label of a loadout: one space before the figures in the compact panel, two in the
// full-width panel.
std::string loadoutLabel(int32_t loadout, bool fullWidth);

}  // namespace vs3
