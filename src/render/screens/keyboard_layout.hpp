#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vs3 {

// The account form's on-screen keyboard, for players with only a controller: where it is, which
// layer of keys it shows and which key is selected. Drawn over the lower part of the form.
struct KeyboardView {
    static constexpr int lowerCase = 0;
    static constexpr int upperCase = 1;
    static constexpr int symbols = 2;
    static constexpr int layers = 3;
    static constexpr int rows = 5;  // four rows of characters, then the action row
    static constexpr int actionRow = 4;

    bool open = false;
    int32_t layer = lowerCase;
    int32_t row = 0;
    int32_t column = 0;
};

// What a key does when A presses it.
enum class KeyAction { Character, NextLayer, Space, Delete, Remember, Join, Forget, Submit };

struct KeyboardKey {
    KeyAction action = KeyAction::Character;
    std::string text;  // the character a character key types (UTF-8)
    SDL_FRect rect{};
};

namespace keyboardLayout {
constexpr SDL_FRect panel{45, 494, 1190, 222};
constexpr float helpY = 500;
constexpr float messageY = 518;
constexpr float firstKeyY = 538;
constexpr float keyPitchY = 32;
constexpr float keyHeight = 28;
}  // namespace keyboardLayout

// The keys of one row of a layer, left to right; empty outside the keyboard.
std::vector<KeyboardKey> keyboardRow(int layer, int row);
// The key nearest below or above (by its centre) when the cursor moves to another row.
int nearestColumn(int layer, int fromRow, int fromColumn, int toRow);

}  // namespace vs3
