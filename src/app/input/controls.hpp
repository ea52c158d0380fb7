#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/records.hpp"
#include "render/screen_records.hpp"

namespace vs3 {

// The bindings every installation starts with; the settings screen can restore them.
inline constexpr std::array<PlayerBindings, 2> defaultBindings{{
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

// Key and pad bindings of both local players. The 42 values are kept in file order: player 1's
// seven controls (key, pad, pad2 each), then player 2's.
struct ControlSettings {
    std::array<PlayerBindings, 2> players = defaultBindings;

    // The two players' inputs from SDL_GetKeyboardState's array (one flag per scancode).
    std::array<InputState, 2> keyboard(const uint8_t* keyboardState) const;

    // Replaces the settings only when the whole text is a valid controls file.
    bool load(std::istream& in);
    void store(std::ostream& out) const;
    // Replaces the file at path safely; false for an empty path or any failure.
    bool save(const std::string& path) const;

    // Binding value at (player, control, column 0 key / 1 pad / 2 pad2).
    int32_t& at(int player, int control, int column) {
        ControlBinding& binding = players[player & 1][control];
        return column == 0 ? binding.key : column == 1 ? binding.pad : binding.pad2;
    }
    int32_t at(int player, int control, int column) const {
        const ControlBinding& binding = players[player & 1][control];
        return column == 0 ? binding.key : column == 1 ? binding.pad : binding.pad2;
    }

    friend bool operator==(const ControlSettings&, const ControlSettings&) = default;
};

// False for scancodes the shell reserves (RETURN, ESCAPE, keypad ENTER, M, N, F1-F12), for
// negative values and above 511; 0 (unbound) is valid.
bool validControlKey(int key);
// True for 0, the buttons except BACK and START, and the twelve axis directions.
bool validPadBinding(int binding);

// Sets or reads control `index` (InputState order) of an input.
void setControl(InputState& input, int index, bool pressed);
bool control(const InputState& input, int index);

}  // namespace vs3
