#pragma once

#include "render/screen_records.hpp"

namespace vs3 {

// The main menu's selection (the record the menu screen draws) and how keys change it.
struct Menu : MenuView {
    // Meaning of the selected row, independent of whether the FUEL row is shown.
    enum class Row { Arena, Mode, Fuel, Start, Settings, Quit };
    Row selected() const;
    // LEFT (-1) or RIGHT (+1) on the selected row.
    void change(int step);
};

}  // namespace vs3
