#pragma once

#include <SDL.h>

#include <array>
#include <optional>

#include "game/records.hpp"

namespace vs3 {

// The menu's online buttons: drawn from this table and hit by clicks through it, so what the
// player sees is what the mouse reaches.
struct MenuButton {
    enum class Look { Panel, Filled, Label };
    SDL_FRect rect;
    const char* label;
    SDL_Scancode key;
    Look look;
};

// Top to bottom in the right column, below the arena preview and its description.
inline constexpr std::array<MenuButton, 4> menuButtons{{
    {{710, 458, 494, 24}, "MY PROFILE [F9]", SDL_SCANCODE_F9, MenuButton::Look::Panel},
    {{710, 488, 494, 24}, "RANKING / LEADERBOARD [F8]", SDL_SCANCODE_F8, MenuButton::Look::Panel},
    {{710, 537, 494, 20}, "RANKED FFA - LOGIN [F7]", SDL_SCANCODE_F7, MenuButton::Look::Label},
    {{710, 582, 494, 24},
     "ONLINE / LOGIN / CREATE ACCOUNT",
     SDL_SCANCODE_F2,
     MenuButton::Look::Filled},
}};

// The options and the replays, above the right column: shown with a custom arena too.
inline constexpr MenuButton optionsButton{
    {710, 64, 242, 32}, "OPTIONS [F10]", SDL_SCANCODE_F10, MenuButton::Look::Panel};
inline constexpr MenuButton replaysButton{
    {962, 64, 242, 32}, "REPLAYS [F4]", SDL_SCANCODE_F4, MenuButton::Look::Panel};

inline bool insideButton(const MenuButton& button, float x, float y) {
    const SDL_FRect& r = button.rect;
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// The right column's other pieces, between the join line and the control hints below.
namespace menuLayout {
constexpr float previewTitleY = 148;
constexpr SDL_FRect previewPanel{710, 168, 494, 282};
constexpr SDL_FPoint previewOrigin{714, 172};
constexpr float descriptionY = 520;
constexpr float rankY = 560;
// The left column: the fill behind the rows, the two hints and the player notice under them.
constexpr SDL_FRect rowsPanel{48, 184, 640, 420};
constexpr float selectHintY = 538;
constexpr float changeHintY = 560;
constexpr float noticeY = 584;
}  // namespace menuLayout

// With a custom arena the online buttons are not drawn and the RANKED FFA label stays as text.
inline bool menuButtonShown(const MenuButton& button, bool customArena) {
    return !customArena || button.look == MenuButton::Look::Label;
}

// The online button under a logical point; none with a custom arena, whose maps are local only.
inline std::optional<MenuButton> menuButtonAt(float x, float y, bool customArena) {
    if (customArena) return std::nullopt;
    for (const MenuButton& button : menuButtons)
        if (insideButton(button, x, y)) return button;
    return std::nullopt;
}

}  // namespace vs3
