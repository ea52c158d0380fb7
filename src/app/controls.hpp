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
inline constexpr std::array<const char*, controlCount> controlNames{
    "TURN LEFT", "TURN RIGHT", "THRUST", "FIRE", "MINE", "DOCK", "REVERSE"};

// One control's bindings: a scancode and two pad bindings (0 = unbound). A pad binding is a
// button (1..21: SDL controller button + 1) or an axis direction (100..111: 100 + 2 * axis, +1
// for the positive direction).
struct ControlBinding {
    int32_t key = 0;
    int32_t pad = 0;
    int32_t pad2 = 0;

    friend bool operator==(const ControlBinding&, const ControlBinding&) = default;
};

using PlayerBindings = std::array<ControlBinding, controlCount>;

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

    // The two players' inputs from SDL_GetKeyboardState's array.
    std::array<InputState, 2> keyboard(const Uint8* keyboardState) const;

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

// The controls settings screen's cursor and capture state.
struct SettingsMenu {
    // Rows below the seven controls.
    static constexpr int saveRow = 7;
    static constexpr int defaultsRow = 8;
    static constexpr int cancelRow = 9;
    static constexpr int rowCount = 10;

    bool open = false;
    bool capturing = false;
    int32_t player = 0;
    int32_t row = 0;
    int32_t column = 0;
    std::string status;
    // Per axis of the edited player's controller: seen in the dead zone since capture began.
    std::array<bool, 6> axisNeutral{};
};

// What the settings screen asks of the shell after an event.
enum SettingsResult : int { SettingsStay = 0, SettingsSave = 1, SettingsClose = 2 };

// The two controller slots: slot 0 feeds player 1, slot 1 player 2. Handles hot-plugging, the
// navigation keys pads produce for menus, and the pad side of the settings screen.
class Controllers {
  public:
    Controllers();
    ~Controllers();
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    // Opens attached game controllers that are not in a slot yet into the empty slots.
    void scan();
    // Slot of a joystick instance id, or -1.
    int slot(int instanceId) const;
    bool connected(int slot) const;

    // Hot-plug handling, then the navigation key the event produces (0 = none).
    SDL_Scancode event(const SDL_Event& event, bool navigate);
    // A fresh press of a pad's MINE binding (button down, or an axis crossing its threshold).
    bool minePressed(const SDL_Event& event, const ControlSettings& settings);
    // ORs what the pads press into the players' inputs.
    void merge(std::array<InputState, 2>& inputs, const ControlSettings& settings) const;
    // The settings screen's handling of one event: a SettingsResult.
    int settingsEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                      SDL_Scancode commandKey);

  private:
    bool bindingActive(int slot, int binding) const;
    int eventSlot(const SDL_Event& event) const;
    void startCapture(SettingsMenu& menu) const;
    bool captureEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event);
    int browseEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                    SDL_Scancode commandKey) const;

    std::array<std::array<int32_t, 6>, 2> mineAxes_{};
    std::array<SDL_GameController*, 2> slots_{};
    std::array<std::array<int32_t, 2>, 2> navigation_{};
};

// Navigation direction of a stick axis with hysteresis: beyond 16000 gives a direction, within
// the dead zone (below 8000) none, and the band between keeps the previous one.
int stickDirection(int previous, int value);
// Whether an axis value presses an axis binding: beyond 10000 for the sticks, 8000 for the
// triggers, in the binding's direction.
bool axisBindingPressed(int binding, int value);

}  // namespace vs3
