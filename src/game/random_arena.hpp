#pragma once

#include <vector>

#include "game/random.hpp"
#include "game/records.hpp"

namespace vs3 {

// Draws the "RANDOM FRONTIER" terrain from `rng` and appends its walls: in the 1280 x 720 design
// space for a duel world, in the 2560 x 1440 half-scale space for a battle world. The caller
// scales them to the world.
void generateRandomArena(RandomEngine& rng, bool battle, std::vector<Wall>& walls);

}  // namespace vs3
