#pragma once

#include <cstdint>

#include "game/game.hpp"

namespace vs3 {

// A pilot that changes its mind every quarter of a second: turns, thrusts, shoots, lays mines
// and now and then tries to dock. The golden replay hashes depend on it bit for bit.
inline InputState scriptedInput(int tick, int seat) {
    uint32_t h = static_cast<uint32_t>(tick / 30 + 1) * 2654435761u ^
                 static_cast<uint32_t>(seat + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    InputState input;
    input.turnLeft = (h & 3) == 1;
    input.turnRight = (h & 3) == 2;
    input.thrust = (h >> 2) % 3 != 0;
    input.fire = ((h >> 4) & 1) != 0;
    input.mine = ((h >> 5) & 7) == 0;
    input.dock = ((h >> 8) & 15) == 0;
    input.reverse = ((h >> 12) & 7) == 0;
    return input;
}

}  // namespace vs3
