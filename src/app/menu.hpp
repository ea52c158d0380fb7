#pragma once

#include <cstdint>

namespace vs3 {

// The main menu's selection: row, arena, mode and speed-race fuel.
struct Menu {
    int32_t row = 0;
    bool customArena = false;
    int32_t arena = 0;
    int32_t mode = 1;
    int32_t fuel = 60;

    // Number of rows: the FUEL row exists only in speed-race mode.
    int rowCount() const { return mode == 2 ? 6 : 5; }
    // Meaning of the selected row, independent of whether the FUEL row is shown.
    enum class Row { Arena, Mode, Fuel, Start, Settings, Quit };
    Row selected() const;
    // LEFT (-1) or RIGHT (+1) on the selected row.
    void change(int step);
};

}  // namespace vs3
