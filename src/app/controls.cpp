#include "app/controls.hpp"

namespace vs3 {

const std::array<const char*, controlCount> controlNames{
    "TURN LEFT", "TURN RIGHT", "THRUST", "FIRE", "MINE", "DOCK", "REVERSE"};

std::array<std::array<ControlBinding, controlCount>, 2> ControlSettings::defaults() {
    return {{
        {{{80, 100, 14},
          {79, 101, 15},
          {82, 1, 111},
          {228, 3, 11},
          {229, 2, 10},
          {230, 4, 0},
          {81, 109, 0}}},
        {{{4, 100, 14},
          {7, 101, 15},
          {26, 1, 111},
          {44, 3, 11},
          {225, 2, 10},
          {8, 4, 0},
          {22, 109, 0}}},
    }};
}

std::array<InputState, 2> ControlSettings::keyboard(const Uint8* keyboardState) const {
    std::array<InputState, 2> inputs{};
    for (int player = 0; player < 2; ++player) {
        for (int control = 0; control < controlCount; ++control) {
            const int key = players[player][control].key;
            setControl(inputs[player], control, key >= 1 && key <= 511 && keyboardState[key]);
        }
    }
    return inputs;
}

bool validControlKey(int key) {
    if (key < 0 || key > 511) return false;
    switch (key) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_M:
        case SDL_SCANCODE_N:
            return false;
        default:
            return key < SDL_SCANCODE_F1 || key > SDL_SCANCODE_F12;
    }
}

void setControl(InputState& input, int index, bool pressed) {
    bool* fields[controlCount] = {&input.turnLeft, &input.turnRight, &input.thrust, &input.fire,
                                  &input.mine,     &input.dock,      &input.reverse};
    if (index >= 0 && index < controlCount) *fields[index] = pressed;
}

}  // namespace vs3
