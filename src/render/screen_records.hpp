#pragma once

#include <array>
#include <cstdint>
#include <string>

// Plain records the local screens draw. The shell owns them and changes them; drawing only reads.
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

// The main menu's selection: row, arena, mode and speed-race fuel.
struct MenuView {
    int32_t row = 0;
    bool customArena = false;
    int32_t arena = 0;
    int32_t mode = 1;
    int32_t fuel = 60;

    // Number of rows: the FUEL row exists only in speed-race mode.
    int rowCount() const { return mode == 2 ? 6 : 5; }
};

// The controls settings screen's cursor: the edited player, the cell or action row, whether a
// binding is being captured, and the status line.
struct SettingsView {
    // Rows below the seven controls.
    static constexpr int saveRow = 7;
    static constexpr int defaultsRow = 8;
    static constexpr int cancelRow = 9;
    static constexpr int rowCount = 10;

    bool capturing = false;
    int32_t player = 0;
    int32_t row = 0;
    int32_t column = 0;
    std::string status;
};

}  // namespace vs3
