#pragma once

#include <array>

#include "render/screen_records.hpp"

namespace vs3 {

// The controls settings screen: the cursor it draws, whether it is open, and the capture state
// of the pads.
struct SettingsMenu : SettingsView {
    bool open = false;
    // Per axis of the edited player's controller: seen in the dead zone since capture began.
    std::array<bool, 6> axisNeutral{};
};

// What the settings screen asks of the shell after an event.
enum SettingsResult : int { SettingsStay = 0, SettingsSave = 1, SettingsClose = 2 };

}  // namespace vs3
