#pragma once

#include <SDL.h>

#include <array>

namespace vs3 {

// The triggers as buttons for menus and the on-screen keyboard: a trigger pressed past half way
// acts once, and again only after it has been let go (below a quarter).
struct PadTriggers {
    std::array<std::array<bool, 2>, 2> held{};  // per controller slot: left, right
};

constexpr int leftTrigger = 0;
constexpr int rightTrigger = 1;

// leftTrigger or rightTrigger for a fresh press in this axis event of a slotted controller
// (slot 0 or 1), otherwise -1.
int triggerPressed(PadTriggers& triggers, int slot, const SDL_Event& event);

}  // namespace vs3
