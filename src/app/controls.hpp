#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/records.hpp"

namespace vs3 {

constexpr int controlCount = 7;

// Display names of the controls in InputState order.
extern const std::array<const char*, controlCount> controlNames;

// One control's bindings: a scancode and two pad bindings (0 = unbound).
struct ControlBinding {
    int32_t key = 0;
    int32_t pad = 0;
    int32_t pad2 = 0;

    friend bool operator==(const ControlBinding&, const ControlBinding&) = default;
};

// Key and pad bindings of both local players, in file order: player 1's seven controls, then
// player 2's.
struct ControlSettings {
    std::array<std::array<ControlBinding, controlCount>, 2> players = defaults();

    static std::array<std::array<ControlBinding, controlCount>, 2> defaults();

    // The two players' inputs from SDL_GetKeyboardState's array.
    std::array<InputState, 2> keyboard(const Uint8* keyboardState) const;

    friend bool operator==(const ControlSettings&, const ControlSettings&) = default;
};

// False for scancodes the shell reserves (RETURN, ESCAPE, keypad ENTER, M, N, F1-F12) and above
// 511; 0 (unbound) is valid.
bool validControlKey(int key);

// Sets control `index` (InputState order) of an input.
void setControl(InputState& input, int index, bool pressed);

}  // namespace vs3
