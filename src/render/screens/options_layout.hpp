#pragma once

#include <SDL.h>

#include "render/screen_records.hpp"

namespace vs3 {

// Where the options screen puts its rows: drawn from here and hit by clicks through here.
namespace optionsLayout {
constexpr float labelX = 45;
constexpr float firstRowY = 176;  // text of the first setting
constexpr float rowPitch = 38;
constexpr float cellX = 355;
constexpr float cellWidth = 560;
constexpr float cellHeight = 33;
constexpr float barX = 520;  // the volume bar inside the cell
constexpr float barWidth = 370;
constexpr float descriptionY = 488;  // what the selected row does
constexpr float firstActionY = 528;  // SAVE AND BACK, then CANCEL AND BACK
constexpr float actionPitch = 34;
constexpr float actionWidth = 420;

// Text line of a row (settings, then the two actions).
inline float rowY(int row) {
    if (row < OptionsView::saveRow) return firstRowY + rowPitch * static_cast<float>(row);
    return firstActionY + actionPitch * static_cast<float>(row - OptionsView::saveRow);
}
// The framed value cell of a setting row.
inline SDL_FRect cell(int row) {
    return {cellX, rowY(row) - 6, cellWidth, cellHeight};
}
// Everything a click may hit on a row: label and cell, or the action's line.
inline SDL_FRect rowArea(int row) {
    if (row < OptionsView::saveRow) return {labelX, rowY(row) - 6, cellX + cellWidth - labelX, 33};
    return {labelX, rowY(row) - 6, actionWidth, 26};
}
}  // namespace optionsLayout

}  // namespace vs3
