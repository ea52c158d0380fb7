/*
 * Draws the options screen from the saved Options and the OptionsView selection, and presents it.
 * Setting rows come first (label, value cell, volume bars, palette swatches), then a description
 * of the selected row, then the two actions and the status line. Every position comes from
 * optionsLayout, the same source that click handling uses, so what is drawn lines up with what can
 * be hit. Row indexes run over the settings up to saveRow, then over the save and cancel actions
 * up to rowCount.
 */
#include <array>
#include <string>

#include "render/draw.hpp"
#include "render/look.hpp"
#include "render/screens.hpp"
#include "render/screens/options_layout.hpp"

namespace vs3 {

namespace {

constexpr Color hintText{150, 175, 200, 255};

// Indexed by row, so this order must follow the OptionsView row numbers that valueText switches
// on.
constexpr std::array<const char*, OptionsView::saveRow> labels{
    "DISPLAY",       "MUSIC VOLUME", "EFFECTS VOLUME", "SEAT COLOURS",
    "FEWER FLASHES", "REPLAYS KEPT", "REPLAY SPACE",   "RACE GHOST"};

// Holds rowCount entries: one per setting plus the two actions, indexed directly by view.row.
constexpr std::array<const char*, OptionsView::rowCount> descriptions{
    "BORDERLESS FULL SCREEN AT THE DESKTOP'S SIZE; THE PICTURE KEEPS ITS SHAPE.",
    "MUSIC LOUDNESS IN STEPS OF 10%. N STILL TURNS THE MUSIC OFF AND ON.",
    "SHOTS, MINES, EXPLOSIONS AND PICKUPS. M STILL TURNS ALL SOUND OFF AND ON.",
    "COLOURS THAT STAY APART WITH RED-GREEN OR BLUE-YELLOW COLOUR BLINDNESS.",
    "SOFTER EXPLOSIONS AND HIT FLASHES, NEVER MORE THAN THREE A SECOND.",
    "NEWEST MATCHES KEPT; STARRED REPLAYS AND BEST RACES ARE NEVER REMOVED.",
    "DISK SPACE THE REPLAYS MAY TAKE BEFORE THE OLDEST GO.",
    "YOUR BEST RUN FLIES ALONG IN THE SPEEDRACE, WITH THE TIME GAINED OR LOST.",
    "KEEP THESE OPTIONS FOR THE NEXT START.",
    "PUT BACK THE OPTIONS YOU HAD WHEN THIS SCREEN OPENED.",
};

// Any row that matches no case falls to the default, which is how the FEWER FLASHES row gets its
// value.
std::string valueText(const Options& options, int row) {
    switch (row) {
        case OptionsView::displayRow:
            return options.fullScreen ? "FULL SCREEN" : "WINDOW";
        case OptionsView::musicRow:
            // Volumes are shown as the stored number followed by a percent sign.
            return std::to_string(options.musicVolume) + "%";
        case OptionsView::effectsRow:
            return std::to_string(options.effectsVolume) + "%";
        case OptionsView::paletteRow:
            return options.colourVisionPalette ? "COLOUR VISION" : "STANDARD";
        case OptionsView::replaysKeptRow:
            return std::to_string(options.replaysKept);
        case OptionsView::replaySpaceRow:
            return std::to_string(options.replaySpaceMb) + " MB";
        case OptionsView::ghostRow:
            return options.raceGhost ? "ON" : "OFF";
        default:
            return options.fewerFlashes ? "ON" : "OFF";
    }
}

// The selected cell is framed like a panel, as on the controls screen.
void drawSelectedCell(SDL_Renderer* renderer, int row) {
    const SDL_FRect cell = optionsLayout::cell(row);
    setColor(renderer, palette::panelFill(230));
    SDL_RenderFillRectF(renderer, &cell);
    // Sets alpha 65 directly for a faint outline; the corner strokes below return to full cyan.
    SDL_SetRenderDrawColor(renderer, palette::cyan.r, palette::cyan.g, palette::cyan.b, 65);
    SDL_RenderDrawRectF(renderer, &cell);
    setColor(renderer, palette::cyan);
    const float x = cell.x;
    const float y = cell.y;
    // The accents are a 44-unit stroke along the top-left, 10 units down the left edge and 20
    // units along the bottom-right.
    SDL_RenderDrawLineF(renderer, x, y, x + 44, y);
    SDL_RenderDrawLineF(renderer, x, y, x, y + 10);
    SDL_RenderDrawLineF(renderer, x + cell.w - 20, y + cell.h - 1, x + cell.w, y + cell.h - 1);
}

// The eight seats in the chosen palette, each with its number, right of the palette's cell.
void drawSwatches(SDL_Renderer* renderer, const Options& options, float y) {
    // The look is built from the options being edited, so the swatches show the chosen palette
    // before it is saved.
    const ViewLook look{options.colourVisionPalette, false};
    for (int seat = 0; seat < 8; ++seat) {
        // Swatches start 16 past the cell's right end (355 + 560 + 16 = 931), 37 apart, so seat 8
        // starts at 1190.
        const float x = optionsLayout::cellX + optionsLayout::cellWidth + 16 + 37.0f * seat;
        const SDL_FRect swatch{x, y - 5, 30, 24};
        setColor(renderer, seatPalette(look)[seat]);
        SDL_RenderFillRectF(renderer, &swatch);
        // Seat numbers are drawn in the background colour, cut out of the swatch.
        text(renderer, x + 9, y, std::to_string(seat + 1), 2, palette::background);
    }
}

void drawSettings(SDL_Renderer* renderer, const Options& options, const OptionsView& view) {
    // Only setting rows are drawn here; the action rows come from drawActions.
    for (int row = 0; row < OptionsView::saveRow; ++row) {
        const float y = optionsLayout::rowY(row);
        const bool selected = view.row == row;
        text(renderer, optionsLayout::labelX, y, labels[row], 2, palette::pale);
        // The selected frame goes down before the value text, so the text stays on top.
        if (selected) drawSelectedCell(renderer, row);
        text(renderer, optionsLayout::cellX + 15, y, valueText(options, row), 2,
             selected ? palette::amber : palette::pale);
        if (row == OptionsView::musicRow || row == OptionsView::effectsRow) {
            const int32_t volume =
                row == OptionsView::musicRow ? options.musicVolume : options.effectsVolume;
            // The bar fraction is the volume over 100, so 70 fills 0.7 of the 370-unit bar.
            bar(renderer, optionsLayout::barX, y + 3, optionsLayout::barWidth,
                static_cast<float>(volume) / 100.0f, selected ? palette::amber : palette::cyan);
        }
        if (row == OptionsView::paletteRow) drawSwatches(renderer, options, y);
    }
}

void drawActions(SDL_Renderer* renderer, const OptionsView& view) {
    // The actions occupy rows saveRow and saveRow+1. Unselected rows get two spaces so their text
    // lines up with the "> " of the selected one.
    const char* actions[2] = {"SAVE AND BACK", "CANCEL AND BACK"};
    for (int k = 0; k < 2; ++k) {
        const int row = OptionsView::saveRow + k;
        const bool selected = view.row == row;
        text(renderer, optionsLayout::labelX, optionsLayout::rowY(row),
             std::string(selected ? "> " : "  ") + actions[k], 2,
             selected ? palette::amber : palette::pale);
    }
}

}  // namespace

void renderOptions(SDL_Renderer* renderer, const Options& options, const OptionsView& view) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    text(renderer, 45, 30, "OPTIONS", 4, palette::cyan);
    text(renderer, 45, 85, "ARROWS / D-PAD: SELECT    LEFT RIGHT: CHANGE", 2, palette::pale);
    text(renderer, 45, 112, "ENTER / A: CHANGE OR CONFIRM    ESC / B: CANCEL", 2, palette::pale);
    text(renderer, 45, 140, "F11 OR ALT+ENTER: FULL SCREEN ON ANY SCREEN", 2, palette::amber);
    drawSettings(renderer, options, view);
    // The bounds check keeps descriptions from being indexed outside its range; an out-of-range
    // row shows no description.
    if (view.row >= 0 && view.row < OptionsView::rowCount)
        text(renderer, 45, optionsLayout::descriptionY, descriptions[view.row], 2, palette::white);
    drawActions(renderer, view);
    text(renderer, 45, 635, view.status, 2, palette::amber);
    text(renderer, 45, 680, "M: SOUND    N: MUSIC    STILL WORK IN THE MENU AND IN PLAY", 2,
         hintText);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
