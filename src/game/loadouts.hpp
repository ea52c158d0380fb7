#pragma once

#include <cstdint>

namespace vs3 {

// What a loadout carries when full, and how hard it pushes.
struct LoadoutStats {
    float fuel;
    int32_t ammo;
    int32_t mines;
    float thrust;
};

// Stats of a `Loadout`; any value outside the three loadouts reads as Balanced.
inline const LoadoutStats& loadoutStats(int32_t loadout) {
    static constexpr LoadoutStats table[3] = {
        {182.0f, 31, 4, 282.0f},
        {109.2f, 47, 0, 338.4f},
        {182.0f, 16, 8, 253.8f},
    };
    return table[loadout >= 0 && loadout < 3 ? loadout : 0];
}

}  // namespace vs3
