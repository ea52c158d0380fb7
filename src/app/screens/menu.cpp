/*
 * Maps the menu's row index to its meaning and changes the value on that row. The FUEL row exists
 * only while mode is 2, so the same index names different rows, and an index outside rowCount
 * reads as ARENA.
 */
#include "app/screens/menu.hpp"

#include <array>

namespace vs3 {

Menu::Row Menu::selected() const {
    static constexpr std::array<Row, 6> withFuel{Row::Arena, Row::Mode,     Row::Fuel,
                                                 Row::Start, Row::Settings, Row::Quit};
    static constexpr std::array<Row, 5> withoutFuel{Row::Arena, Row::Mode, Row::Start,
                                                    Row::Settings, Row::Quit};
    if (row < 0 || row >= rowCount()) return Row::Arena;
    return mode == 2 ? withFuel[row] : withoutFuel[row];
}

void Menu::change(int step) {
    switch (selected()) {
        case Row::Arena:
            // Adding 6 keeps the remainder non-negative: arena 0 with step -1 gives (0 - 1 + 6) %
            // 6 = 5. A custom arena stays fixed.
            if (!customArena) arena = (arena + step + 6) % 6;
            break;
        case Row::Mode: {
            static constexpr std::array<int32_t, 7> cycle{1, 0, 2, 3, 4, 5, 6};
            // With a custom arena only the first two cycle entries (1 and 0) are offered. A mode
            // not found in that range counts as position 0.
            const int n = customArena ? 2 : static_cast<int>(cycle.size());
            int position = 0;
            for (int i = 0; i < n; ++i)
                if (cycle[i] == mode) position = i;
            mode = cycle[(position + step + n) % n];
            break;
        }
        case Row::Fuel:
            if (step > 0) {
                // Up: 172 goes to 182, 175 to 182, and 182 wraps to 10. Down: 10 wraps to 182, 182
                // drops to 180, and 50 to 40.
                fuel = fuel >= 182 ? 10 : fuel <= 172 ? fuel + 10 : 182;
            } else {
                fuel = fuel < 11 ? 182 : fuel == 182 ? 180 : fuel - 10;
            }
            break;
        default:
            break;
    }
}

}  // namespace vs3
