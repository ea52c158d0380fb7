/*
 * Draws the main menu frame from a MenuView and the current Game, and presents it. renderMenu
 * clears the screen, lays the arena backdrop and a dark rows panel, then draws the title lines,
 * the option rows and an arena preview. After those come the description, hints, notice, buttons,
 * rank line and control hints, in that order. The rows come from menuRows, so the highlighted
 * index in menu.row lines up with the label list built there. The preview draws the Game's walls,
 * acid pool and spawn points at a fixed scale, and renderMenu also clears the shared minimap's
 * valid flag when graphics are present.
 */
#include <cmath>
#include <string>
#include <vector>

#include "render/draw.hpp"
#include "render/graphics.hpp"
#include "render/pages/ranking_number.hpp"
#include "render/screens.hpp"
#include "render/screens/menu_layout.hpp"

namespace vs3 {

namespace {

// Colours used only by this screen; shared ones come from palette.
constexpr Color rowText{180, 202, 220, 255};
constexpr Color selectedFill{25, 52, 75, 255};
constexpr Color previewWall{55, 130, 153, 255};
constexpr Color previewAcid{92, 215, 52, 180};
constexpr Color markerDark{3, 7, 14, 255};
constexpr Color onlineFill{18, 55, 70, 255};
constexpr Color badgeText{150, 175, 200, 255};
// Local alias of the layout's origin, so the preview is drawn exactly where menuLayout places it.
constexpr SDL_FPoint previewOrigin = menuLayout::previewOrigin;

// Sets the draw colour and then fills; the colour stays set on the renderer afterwards.
void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

// Labels in display order, so index k is the row that menu.row selects. Modes other than 2 give
// five rows (ARENA, MODE, start, SETTINGS, QUIT). Mode 2 adds the FUEL row at index 2, which
// pushes START SPEEDRACE to index 3 and makes six rows.
std::vector<std::string> menuRows(const MenuView& menu) {
    std::vector<std::string> rows{
        "ARENA: " + (menu.customArena ? std::string("CUSTOM MAP")
                                      : arenaName(static_cast<ArenaId>(menu.arena))),
        "MODE: " + modeName(static_cast<MatchMode>(menu.mode))};
    // The fuel row exists only in mode 2; every later row shifts down by one when it does.
    if (menu.mode == 2)
        rows.push_back("FUEL: " + std::to_string(menu.fuel) + " - LIGHTER IS FASTER");
    // The start label depends on the mode: 2 and 3 have their own wording and all others read
    // START MATCH.
    rows.push_back(menu.mode == 2   ? "START SPEEDRACE"
                   : menu.mode == 3 ? "START NETWORK TEST"
                                    : "START MATCH");
    rows.push_back("SETTINGS");
    rows.push_back("QUIT");
    return rows;
}

void drawRows(SDL_Renderer* renderer, const MenuView& menu) {
    const std::vector<std::string> rows = menuRows(menu);
    // Speed race has six rows; they fit at the smaller scale.
    const int scale = menu.mode == 2 ? 2 : 3;
    // Rows sit 56 units apart from 206, so row 3 has its top at 206 + 168 = 374. The selected row
    // gets a 608 by 44 fill and a 4-unit amber strip on its left edge.
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        const float top = 206.0f + 56.0f * k;
        const bool selected = k == menu.row;
        if (selected) {
            fill(renderer, {64, top, 608, 44}, selectedFill);
            fill(renderer, {64, top, 4, 44}, palette::amber);
        }
        // The text sits 14 below the row top, inside the 44-high highlight, and turns amber when
        // selected.
        text(renderer, 82, top + 14, rows[k], scale, selected ? palette::amber : rowText);
    }
}

// Centred rows of the given widths, one pixel tall each, around (x, y).
template <size_t N>
void drawSpans(SDL_Renderer* renderer, int x, int y, const std::array<int, N>& widths,
               Color color) {
    // Each width is centred on x with integer halving, and the rows start half the count above y.
    // For N = 11, half is 5, so the rows run from y-5 to y+5, and a width of 7 starts at x-3. All
    // rows go out in one batched fill.
    std::array<SDL_FRect, N> rects;
    const int half = static_cast<int>(N) / 2;
    for (size_t i = 0; i < N; ++i) {
        const int w = widths[i];
        rects[i] = {static_cast<float>(x - w / 2),
                    static_cast<float>(y - half + static_cast<int>(i)), static_cast<float>(w), 1};
    }
    setColor(renderer, color);
    SDL_RenderFillRectsF(renderer, rects.data(), static_cast<int>(N));
}

// The minimap's seat marker: a dark disc with a coloured blob.
void drawSeatMarker(SDL_Renderer* renderer, SDL_FPoint at, Color color) {
    // Flooring puts both shapes on the same whole-pixel centre. The 11-row dark disc is drawn
    // first, so the 7-row coloured blob on top leaves a dark rim around it.
    const int x = static_cast<int>(std::floor(at.x));
    const int y = static_cast<int>(std::floor(at.y));
    drawSpans(renderer, x, y, std::array<int, 11>{1, 7, 9, 9, 9, 11, 9, 9, 9, 7, 1}, markerDark);
    drawSpans(renderer, x, y, std::array<int, 7>{1, 5, 5, 7, 5, 5, 1}, color);
}

// Draws the title, the panel, then the walls, acid pool and seat markers, all scaled by s from
// previewOrigin.
void drawPreview(SDL_Renderer* renderer, const Game& game, const ViewLook& look) {
    text(renderer, 718, menuLayout::previewTitleY, "ARENA PREVIEW", 2, palette::cyan);
    panel(renderer, menuLayout::previewPanel, {52, 221, 246, 180}, 230);
    // Both world sizes shrink to 486 x 274.
    const float s = game.battleWorld() ? 0.095f : 0.19f;
    // Maps a world rectangle into the preview with the same origin and scale that mapRect gets for
    // the walls.
    const auto scaled = [s](float x, float y, float w, float h) {
        return SDL_FRect{previewOrigin.x + x * s, previewOrigin.y + y * s, w * s, h * s};
    };
    // All walls are collected first and filled in one call; reserving avoids regrowth while
    // collecting.
    std::vector<SDL_FRect> rects;
    rects.reserve(game.walls.size());
    for (const Wall& wall : game.walls)
        rects.push_back(mapRect({previewOrigin.x, previewOrigin.y}, s, s, wall));
    setColor(renderer, previewWall);
    SDL_RenderFillRectsF(renderer, rects.data(), static_cast<int>(rects.size()));
    // The acid pool goes over the walls with partial alpha, so any wall under it stays visible.
    if (game.acidArena()) {
        const Wall& pool = game.acidPool();
        fill(renderer, scaled(pool.x, pool.y, pool.w, pool.h), previewAcid);
    }
    // spawnPoints must hold an entry for every seat below seatCount.
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Vec2 pad = game.spawnPoints[seat];
        // Under team rules the colour follows seat parity, so seat 5 uses colour 1 like every odd
        // seat; otherwise each seat keeps its own colour.
        const int colour = game.battleRules == BattleRules::Teams ? seat % 2 : seat;
        drawSeatMarker(renderer, {previewOrigin.x + pad.x * s, previewOrigin.y + pad.y * s},
                       seatPalette(look)[colour]);
    }
}

// The controller button that presses a menu button, shown at its right end.
const char* padBadge(SDL_Scancode key) {
    // Six keys have a badge; any other key gets an empty string, which gives the badge zero width
    // in drawButton.
    switch (key) {
        case SDL_SCANCODE_F2:
            return "PAD X";
        case SDL_SCANCODE_F7:
            return "PAD RT";
        case SDL_SCANCODE_F8:
            return "PAD LB";
        case SDL_SCANCODE_F9:
            return "PAD RB";
        case SDL_SCANCODE_F10:
            return "PAD Y";
        case SDL_SCANCODE_F4:
            return "PAD LT";
        default:
            return "";
    }
}

// The online button names the server it leads to, cut to leave room for the pad badge.
std::string buttonLabel(const MenuButton& button, const std::string& serverLabel) {
    // Only the F2 button is relabelled, and only when a server label is given; every other button
    // keeps its own label.
    if (button.key != SDL_SCANCODE_F2 || serverLabel.empty()) return button.label;
    const std::string label = "ONLINE / LOGIN: " + serverLabel;
    constexpr size_t room = 34;
    // "ONLINE / LOGIN: " is 16 characters, so a 20-character server name gives 36 characters. That
    // exceeds 34, and the label becomes the first 31 characters plus "...", exactly 34.
    return label.size() <= room ? label : label.substr(0, room - 3) + "...";
}

void drawButton(SDL_Renderer* renderer, const MenuButton& button,
                const std::string& serverLabel = {}) {
    const SDL_FRect& r = button.rect;
    const std::string label = buttonLabel(button, serverLabel);
    // Scale-2 text is 14 units tall: centred in its box.
    const float textY = r.y + std::floor((r.h - 14) / 2);
    // Panel text is placed relative to the rect, while the Filled and Label looks draw their text
    // at fixed x positions of 720 and 710.
    switch (button.look) {
        case MenuButton::Look::Panel:
            panel(renderer, r, palette::cyan, 230);
            text(renderer, r.x + 10, textY, label, 2, palette::cyan);
            break;
        case MenuButton::Look::Filled:
            fill(renderer, r, onlineFill);
            setColor(renderer, palette::cyan);
            SDL_RenderDrawRectF(renderer, &r);
            text(renderer, 720, textY, label, 2, palette::cyan);
            break;
        case MenuButton::Look::Label:
            text(renderer, 710, textY, label, 2, palette::amber);
            break;
    }
    // The badge is right-aligned 8 inside the box at 12 units per character. "PAD RT" (6
    // characters) starts at r.x + r.w - 80.
    const std::string badge = padBadge(button.key);
    text(renderer, r.x + r.w - 8 - 12 * static_cast<float>(badge.size()), textY, badge, 2,
         badgeText);
}

void drawControlHints(SDL_Renderer* renderer) {
    text(renderer, 76, 620, "DEFAULT P1: ARROWS   RCTRL FIRE   RSHIFT MINE   DOWN BRAKE  RALT DOCK",
         2, palette::cyan);
    text(renderer, 76, 650, "DEFAULT P2: A D W   SPACE FIRE   LSHIFT MINE   S BRAKE  E DOCK", 2,
         palette::pink);
    text(renderer, 76, 682,
         "DEFAULT PAD: STICK TURN  A/RT THRUST  LT BRAKE  X/RB FIRE  B/LB MINE  Y DOCK  START OK",
         2, palette::gold);
}

}  // namespace

// graphics may be null; then there is no backdrop, the minimap is untouched, and the preview uses
// a default ViewLook.
void renderMenu(SDL_Renderer* renderer, const Game& game, const MenuView& menu,
                const Graphics* graphics, bool joinNextRound, std::string_view notice,
                const std::string& serverLabel) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    if (graphics) {
        // A match started from here begins with a fresh minimap snapshot.
        graphics->minimap.valid = false;
        // If no backdrop texture is returned, the plain background colour from the clear stays.
        if (SDL_Texture* backdrop = backdropTexture(graphics, game.arena))
            SDL_RenderCopy(renderer, backdrop, nullptr, nullptr);
    }
    // A translucent dark panel keeps the rows readable over the backdrop.
    fill(renderer, menuLayout::rowsPanel, {4, 8, 18, 215});

    text(renderer, 72, 64, "VAMOR SKARVENS", 6, palette::cyan);
    text(renderer, 76, 127, "GRAVITY COMBAT AND SPEEDRACE", 2, palette::amber);
    text(renderer, 710, 127, joinNextRound ? "F6 JOIN: NEXT ROUND" : "F6 JOIN: NOW - NEW SHIP", 2,
         palette::cyan);
    text(renderer, 76, 158, "CODE, SOUND AND GRAPHICS BY THE VAMOR SKARVENS CREW", 2,
         palette::pale);

    drawRows(renderer, menu);
    drawPreview(renderer, game, graphics ? graphics->look : ViewLook{});
    text(renderer, 714, menuLayout::descriptionY,
         arenaDescription(static_cast<ArenaId>(menu.arena)), 2, rowText);
    text(renderer, 76, menuLayout::selectHintY, "UP DOWN - SELECT", 2, rowText);
    text(renderer, 76, menuLayout::changeHintY, "LEFT RIGHT - CHANGE    ENTER - CONFIRM", 2,
         rowText);
    // The notice line is drawn only when there is something to say.
    if (!notice.empty()) text(renderer, 76, menuLayout::noticeY, notice, 2, palette::pink);

    // The options and replays buttons are always drawn without a server label. The menuButtons
    // list is filtered by menuButtonShown, which depends on whether a custom arena is chosen.
    drawButton(renderer, optionsButton);
    drawButton(renderer, replaysButton);
    for (const MenuButton& button : menuButtons)
        if (menuButtonShown(button, menu.customArena)) drawButton(renderer, button, serverLabel);
    // Binds the game as a Ranking. P1's number comes from raceAndDuelRanking and P2's from
    // duelScores[1].
    const Ranking& ranking = game;
    text(renderer, 714, menuLayout::rankY,
         "RANK P1 " + std::to_string(raceAndDuelRanking(ranking)) + "  P2 " +
             std::to_string(ranking.duelScores[1]),
         2, palette::gold);
    drawControlHints(renderer);
    // Presenting last shows the whole frame at once.
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
