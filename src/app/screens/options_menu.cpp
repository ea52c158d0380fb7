/*
 * Applies the options screen's keys and clicks straight to the live Options, keeping the options
 * it opened with so CANCEL can restore them. A key or click selects a row, then change picks the
 * edit by the kind of row: an on/off switch flips, a volume steps, a replay limit steps along its
 * scale, and any other row does nothing. Each edit that happens sets the status asking the player
 * to save. The returned OptionsResult tells the caller whether to stay, save or cancel.
 */
#include "app/screens/options_menu.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "app/options_file.hpp"
#include "render/screens/options_layout.hpp"

namespace vs3 {

namespace {

// Points into options so the caller edits the field in place; rows without a volume give null.
int32_t* volumeOf(int row, Options& options) {
    if (row == OptionsView::musicRow) return &options.musicVolume;
    if (row == OptionsView::effectsRow) return &options.effectsVolume;
    return nullptr;
}

bool* switchOf(int row, Options& options) {
    switch (row) {
        case OptionsView::displayRow:
            return &options.fullScreen;
        case OptionsView::paletteRow:
            return &options.colourVisionPalette;
        case OptionsView::flashesRow:
            return &options.fewerFlashes;
        case OptionsView::ghostRow:
            return &options.raceGhost;
        default:
            return nullptr;
    }
}

// The replay limits step along their scales; RETURN wraps past the largest.
bool stepLimit(int row, Options& options, int step, bool wrap) {
    if (row == OptionsView::replaysKeptRow) {
        options.replaysKept = steppedReplaysKept(options.replaysKept, step, wrap);
        return true;
    }
    if (row == OptionsView::replaySpaceRow) {
        options.replaySpaceMb = steppedReplaySpace(options.replaySpaceMb, step, wrap);
        return true;
    }
    return false;
}

// LEFT (-1) or RIGHT (+1) on the selected row; RETURN wraps a volume that is at its end.
void change(OptionsMenu& menu, Options& options, int step, bool wrap) {
    // The kinds are tried in turn, and a row that is none of them returns before the status
    // changes, so the SAVE and CANCEL rows leave it as it was.
    if (bool* choice = switchOf(menu.row, options)) {
        *choice = !*choice;
    } else if (int32_t* volume = volumeOf(menu.row, options)) {
        *volume = wrap && *volume >= 100 ? 0 : steppedVolume(*volume, step);
    } else if (!stepLimit(menu.row, options, step, wrap)) {
        return;
    }
    menu.status = "CHANGED - SAVE TO KEEP";
}

// Half-open test: a point on the right or bottom edge is outside.
bool inside(const SDL_FRect& r, Vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

}  // namespace

void openOptionsMenu(OptionsMenu& menu, const Options& options) {
    // Resetting the whole record puts the cursor back on row 0 and drops any earlier status.
    menu = OptionsMenu{};
    menu.open = true;
    menu.original = options;
    menu.status = "CHANGES APPLY AT ONCE - SAVE TO KEEP THEM";
}

int optionsMenuKey(OptionsMenu& menu, Options& options, int key) {
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
            return OptionsCancel;
        case SDL_SCANCODE_UP:
            // Adding rowCount - 1 instead of subtracting 1 keeps the index non-negative, so UP on
            // row 0 lands on the last row.
            menu.row = (menu.row + OptionsView::rowCount - 1) % OptionsView::rowCount;
            return OptionsStay;
        case SDL_SCANCODE_DOWN:
            menu.row = (menu.row + 1) % OptionsView::rowCount;
            return OptionsStay;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
            change(menu, options, key == SDL_SCANCODE_LEFT ? -1 : +1, false);
            return OptionsStay;
        case SDL_SCANCODE_RETURN:
            if (menu.row == OptionsView::saveRow) return OptionsSave;
            if (menu.row == OptionsView::cancelRow) return OptionsCancel;
            change(menu, options, +1, true);
            return OptionsStay;
        default:
            return OptionsStay;
    }
}

int optionsMenuClick(OptionsMenu& menu, Options& options, Vec2 point) {
    for (int row = 0; row < OptionsView::rowCount; ++row) {
        if (!inside(optionsLayout::rowArea(row), point)) continue;
        menu.row = row;
        int32_t* volume = volumeOf(row, options);
        // This is the fraction of the way along the bar, and a volume is set only for 0 to 1. For
        // example, 0.46 rounds to 5 steps, giving 5 * Options::volumeStep.
        const float along = (point.x - optionsLayout::barX) / optionsLayout::barWidth;
        if (volume && along >= 0 && along <= 1) {
            *volume = static_cast<int32_t>(std::lround(along * 10)) * Options::volumeStep;
            menu.status = "CHANGED - SAVE TO KEEP";
            return OptionsStay;
        }
        // The label only selects; the value cell and the actions act.
        if (row < OptionsView::saveRow && point.x < optionsLayout::cellX) return OptionsStay;
        // Any other hit acts as RETURN, so a click on SAVE or CANCEL returns that result.
        return optionsMenuKey(menu, options, SDL_SCANCODE_RETURN);
    }
    return OptionsStay;
}

Options cancelledOptions(const OptionsMenu& menu, const Options& current) {
    Options restored = menu.original;
    // The window size comes from current, not from the copy taken at opening.
    restored.windowWidth = current.windowWidth;
    restored.windowHeight = current.windowHeight;
    return restored;
}

}  // namespace vs3
