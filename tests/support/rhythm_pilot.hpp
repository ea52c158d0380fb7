#pragma once

#include <cstdint>

#include "game/records.hpp"

namespace vs3::test {

// A scripted pilot who turns, thrusts and fires in a fixed rhythm, so that a room under test
// has ships moving and shots in the air; each seat keeps its own phase.
inline InputState rhythmInput(int seat, uint32_t tick) {
    InputState input;
    const uint32_t phase = (tick / 30 + static_cast<uint32_t>(seat) * 7) % 8;
    input.thrust = phase < 3;
    input.turnLeft = phase == 3 || phase == 4;
    input.turnRight = phase == 6;
    input.fire = (tick / 20) % 2 == 0;
    return input;
}

}  // namespace vs3::test
