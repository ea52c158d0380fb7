/*
 * Draws the controls settings page for one of two players and presents it. Each control gets a row
 * of three cells, for the keyboard key and two gamepad bindings. The selected cell is framed cyan,
 * or pink while a new binding is being captured. Three action rows and the status line follow.
 * padBindingName turns the stored pad codes into names and is also offered outside this file.
 */
#include <string>

#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

constexpr Color hintText{150, 175, 200, 255};
constexpr size_t maxValueLength = 21;

// Zero means unbound. Otherwise SDL's scancode name is used, falling back to "KEY n" when the name
// is null or empty.
std::string keyName(int key) {
    if (key == 0) return "NONE";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    if (!name || !*name) return "KEY " + std::to_string(key);
    return name;
}

// Upper case (ASCII letters only) and cut to what fits a cell.
std::string cellText(std::string value) {
    // Only a to z are raised to capitals. Anything longer than 21 bytes is cut, which can split a
    // multibyte character.
    for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (value.size() > maxValueLength) value.resize(maxValueLength);
    return value;
}

// The selected cell is framed like a panel: pink while waiting for the binding.
void drawSelectedCell(SDL_Renderer* renderer, int column, int row, bool capturing) {
    // Cells sit 280 apart from x 355 and 42 apart from y 204, six above each text line; column 1,
    // row 2 is at (635, 288).
    const float x = 355.0f + 280.0f * column;
    const float y = 204.0f + 42.0f * row;
    const Color frame = capturing ? palette::pink : palette::cyan;
    const SDL_FRect cell{x, y, 270, 33};
    setColor(renderer, palette::panelFill(230));
    SDL_RenderFillRectF(renderer, &cell);
    SDL_SetRenderDrawColor(renderer, frame.r, frame.g, frame.b, 65);
    SDL_RenderDrawRectF(renderer, &cell);
    setColor(renderer, frame);
    SDL_RenderDrawLineF(renderer, x, y, x + 44, y);
    SDL_RenderDrawLineF(renderer, x, y, x, y + 10);
    SDL_RenderDrawLineF(renderer, x + 270 - 20, y + 33 - 1, x + 270, y + 33 - 1);
}

void drawBindings(SDL_Renderer* renderer, const std::array<PlayerBindings, 2>& bindings,
                  const SettingsView& menu) {
    // Masking with 1 keeps the player index at 0 or 1, so bindings[player] stays in range.
    const int player = menu.player & 1;
    for (int i = 0; i < controlCount; ++i) {
        const float y = 210.0f + 42.0f * i;
        text(renderer, 45, y, controlNames[i], 2, palette::pale);
        const ControlBinding& binding = bindings[player][i];
        // The order matches the KEYBOARD, GAMEPAD and ALTERNATE headers at x 370, 650 and 930.
        const std::string values[3] = {keyName(binding.key), padBindingName(binding.pad),
                                       padBindingName(binding.pad2)};
        for (int c = 0; c < 3; ++c) {
            const bool selected = menu.row == i && menu.column == c;
            if (selected) drawSelectedCell(renderer, c, i, menu.capturing);
            text(renderer, 370.0f + 280.0f * c, y, cellText(values[c]), 2,
                 selected ? palette::amber : palette::pale);
        }
    }
}

void drawActions(SDL_Renderer* renderer, const SettingsView& menu) {
    const char* labels[3] = {"SAVE AND BACK", "RESTORE DEFAULTS (BOTH PLAYERS)", "CANCEL AND BACK"};
    for (int k = 0; k < 3; ++k) {
        // The actions occupy rows saveRow to saveRow+2 and are drawn at y 515, 549 and 583.
        const bool selected = menu.row == SettingsView::saveRow + k;
        text(renderer, 45, 515.0f + 34.0f * k, std::string(selected ? "> " : "  ") + labels[k], 2,
             selected ? palette::amber : palette::pale);
    }
}

}  // namespace

// Zero means none. Codes 1 to 99 are a button numbered one less, and 100 and above are an axis
// with index (code - 100) / 2, odd codes meaning "+". For example, 103 is axis 1 "+" and 104 is
// axis 2 "-".
std::string padBindingName(int binding) {
    if (binding == 0) return "NONE";
    if (binding < 100) {
        const char* name = SDL_GameControllerGetStringForButton(
            static_cast<SDL_GameControllerButton>(binding - 1));
        // SDL gives null for an unknown button or axis, so a generic word is used instead.
        return name ? name : "BUTTON";
    }
    const char* name = SDL_GameControllerGetStringForAxis(
        static_cast<SDL_GameControllerAxis>((binding - 100) / 2));
    return std::string(name ? name : "AXIS") + (binding % 2 == 1 ? " +" : " -");
}

void renderSettings(SDL_Renderer* renderer, const std::array<PlayerBindings, 2>& bindings,
                    const SettingsView& menu, const std::array<bool, 2>& padConnected) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    const int player = menu.player & 1;
    text(renderer, 45, 30, "SETTINGS - PLAYER " + std::to_string(player + 1), 4, palette::cyan);
    text(renderer, 45, 85, "TAB / SHOULDERS: PLAYER    ARROWS / D-PAD: SELECT", 2, palette::pale);
    text(renderer, 45, 112, "ENTER / A: REBIND    DELETE / X: CLEAR    ESC / B: CANCEL", 2,
         palette::pale);
    // Uses the same masked index as the bindings, so the gamepad line matches the player shown.
    text(renderer, 45, 140,
         padConnected[player] ? "GAMEPAD CONNECTED" : "NO GAMEPAD IN THIS PLAYER SLOT", 2,
         palette::amber);
    text(renderer, 370, 176, "KEYBOARD", 2, palette::pale);
    text(renderer, 650, 176, "GAMEPAD", 2, palette::pale);
    text(renderer, 930, 176, "ALTERNATE", 2, palette::pale);
    drawBindings(renderer, bindings, menu);
    drawActions(renderer, menu);
    text(renderer, 45, 635, menu.status, 2, palette::amber);
    text(renderer, 45, 680, "RESERVED: ESC ENTER M N F1-F12 / GAMEPAD START BACK", 2, hintText);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
