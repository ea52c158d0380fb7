#pragma once

#include <array>
#include <vector>

#include "app/audio.hpp"
#include "game/records.hpp"

namespace vs3 {

// The sounds a step produced, from each examined ship's record before and after it:
// pickups, shots, mines and explosions, in ship order.
std::vector<Sound> soundTriggers(const std::array<Ship, 8>& before,
                                 const std::array<Ship, 8>& after, int shipCount);

}  // namespace vs3
