#pragma once

#include "game/records.hpp"
#include "render/screen_records.hpp"

namespace vs3 {

// The options screen: its cursor, whether it is open, and the options it opened over, which
// CANCEL puts back. Changes apply at once so the player hears and sees them; SAVE keeps them.
struct OptionsMenu : OptionsView {
    bool open = false;
    Options original;
};

// What the options screen asks of the shell after a key or click.
enum OptionsResult : int { OptionsStay = 0, OptionsSave = 1, OptionsCancel = 2 };

void openOptionsMenu(OptionsMenu& menu, const Options& options);
// One command key: UP / DOWN select, LEFT / RIGHT change (volumes by 10, stopping at 0 and 100),
// RETURN changes as RIGHT does (volumes wrap to 0) or acts on SAVE and CANCEL, ESCAPE cancels.
int optionsMenuKey(OptionsMenu& menu, Options& options, int key);
// A left click (logical point): selects the row under it and acts as RETURN on its value or
// action; a click on a volume bar sets that volume.
int optionsMenuClick(OptionsMenu& menu, Options& options, Vec2 point);
// The options CANCEL leaves: those at opening, with the window size as it is now (the screen
// does not edit it).
Options cancelledOptions(const OptionsMenu& menu, const Options& current);

}  // namespace vs3
