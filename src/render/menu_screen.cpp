/*
 * Draws the main menu and presents the frame. It shows the backdrop, title and credits, the
 * selectable rows, and an arena preview built from the game's walls, acid and spawn pads. The
 * ranking line, control hints and online buttons follow. Row text and count come from the Menu,
 * and the row whose index equals menu.row is highlighted. Drawing the menu also marks the
 * graphics' minimap stale. The login and online buttons are left out for a custom arena.
 */
#include <cmath>
#include <string>
#include <vector>

#include "render/draw.hpp"
#include "render/graphics.hpp"
#include "render/ranking_number.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

constexpr Color rowText{180, 202, 220, 255};
constexpr Color selectedFill{25, 52, 75, 255};
constexpr Color previewWall{55, 130, 153, 255};
constexpr Color previewAcid{92, 215, 52, 180};
constexpr Color markerDark{3, 7, 14, 255};
constexpr Color onlineFill{18, 55, 70, 255};
// Top-left of the preview map, just inside the preview panel at 710, 246.
constexpr SDL_FPoint previewOrigin{714, 250};

void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

// Mode 2 adds a fuel row, giving six rows instead of five, and renames the start row. Rows index
// like menu.row, so the start row is index 3 in mode 2 and 2 otherwise.
std::vector<std::string> menuRows(const Menu& menu) {
    std::vector<std::string> rows{
        "ARENA: " + (menu.customArena ? std::string("CUSTOM MAP")
                                      : arenaName(static_cast<ArenaId>(menu.arena))),
        "MODE: " + modeName(static_cast<MatchMode>(menu.mode))};
    if (menu.mode == 2)
        rows.push_back("FUEL: " + std::to_string(menu.fuel) + " - LIGHTER IS FASTER");
    rows.push_back(menu.mode == 2   ? "START SPEEDRACE"
                   : menu.mode == 3 ? "START NETWORK TEST"
                                    : "START MATCH");
    rows.push_back("SETTINGS");
    rows.push_back("QUIT");
    return rows;
}

void drawRows(SDL_Renderer* renderer, const Menu& menu) {
    const std::vector<std::string> rows = menuRows(menu);
    // Speed race has six rows; they fit at the smaller scale.
    const int scale = menu.mode == 2 ? 2 : 3;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        // Rows sit 56 pixels apart from 206, so the sixth starts at 486. A selected row gets a
        // 44-pixel fill and a 4-pixel amber bar at its left edge.
        const float top = 206.0f + 56.0f * k;
        const bool selected = k == menu.row;
        if (selected) {
            fill(renderer, {64, top, 608, 44}, selectedFill);
            fill(renderer, {64, top, 4, 44}, palette::amber);
        }
        text(renderer, 82, top + 14, rows[k], scale, selected ? palette::amber : rowText);
    }
}

// Centred rows of the given widths, one pixel tall each, around (x, y).
template <size_t N>
void drawSpans(SDL_Renderer* renderer, int x, int y, const std::array<int, N>& widths,
               Color color) {
    std::array<SDL_FRect, N> rects;
    // Example: 11 widths fill rows y - 5 to y + 5, and a width of 7 at x spans x - 3 to x + 3, so
    // odd widths centre exactly.
    const int half = static_cast<int>(N) / 2;
    for (size_t i = 0; i < N; ++i) {
        const int w = widths[i];
        rects[i] = {static_cast<float>(x - w / 2),
                    static_cast<float>(y - half + static_cast<int>(i)), static_cast<float>(w), 1};
    }
    setColor(renderer, color);
    // All N rows go out in one batched fill.
    SDL_RenderFillRectsF(renderer, rects.data(), static_cast<int>(N));
}

// The minimap's seat marker: a dark disc with a coloured blob.
void drawSeatMarker(SDL_Renderer* renderer, SDL_FPoint at, Color color) {
    const int x = static_cast<int>(std::floor(at.x));
    const int y = static_cast<int>(std::floor(at.y));
    // The dark disc goes first and reaches two pixels beyond the coloured blob on every side.
    drawSpans(renderer, x, y, std::array<int, 11>{1, 7, 9, 9, 9, 11, 9, 9, 9, 7, 1}, markerDark);
    drawSpans(renderer, x, y, std::array<int, 7>{1, 5, 5, 7, 5, 5, 1}, color);
}

void drawPreview(SDL_Renderer* renderer, const Game& game) {
    text(renderer, 718, 212, "ARENA PREVIEW", 2, palette::cyan);
    panel(renderer, {710, 246, 494, 282}, {52, 221, 246, 180}, 230);
    // Both world sizes shrink to 486 x 274.
    const float s = game.battleWorld() ? 0.095f : 0.19f;
    const auto scaled = [s](float x, float y, float w, float h) {
        return SDL_FRect{previewOrigin.x + x * s, previewOrigin.y + y * s, w * s, h * s};
    };
    std::vector<SDL_FRect> rects;
    rects.reserve(game.walls.size());
    for (const Wall& wall : game.walls)
        rects.push_back(scaled(wall.x, wall.y, wall.w, wall.h));
    setColor(renderer, previewWall);
    SDL_RenderFillRectsF(renderer, rects.data(), static_cast<int>(rects.size()));
    // Only this arena shows acid: a fixed rectangle for each world size, drawn translucent over
    // the walls.
    if (game.arena == ArenaId::LikvidiusBasin) {
        const SDL_FRect acid =
            game.battleWorld() ? scaled(48, 2300, 5024, 532) : scaled(48, 1150, 2464, 242);
        fill(renderer, acid, previewAcid);
    }
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Vec2 pad = game.spawnPoints[seat];
        // Teams share two colours; the preview always uses the standard palette, not the player's
        // chosen look.
        const int colour = game.battleRules == BattleRules::Teams ? seat % 2 : seat;
        drawSeatMarker(renderer, {previewOrigin.x + pad.x * s, previewOrigin.y + pad.y * s},
                       playerColors[colour]);
    }
}

void drawOnlineButtons(SDL_Renderer* renderer) {
    panel(renderer, {710, 460, 494, 32}, palette::cyan, 230);
    text(renderer, 720, 468, "MY PROFILE [F9]", 2, palette::cyan);
    panel(renderer, {710, 505, 494, 32}, palette::cyan, 230);
    text(renderer, 720, 513, "RANKING / LEADERBOARD [F8]", 2, palette::cyan);
}

void drawLoginButton(SDL_Renderer* renderer) {
    const SDL_FRect button{710, 595, 494, 25};
    fill(renderer, button, onlineFill);
    setColor(renderer, palette::cyan);
    SDL_RenderDrawRectF(renderer, &button);
    text(renderer, 720, 601, "ONLINE / LOGIN / CREATE ACCOUNT", 2, palette::cyan);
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

void renderMenu(SDL_Renderer* renderer, const Game& game, const Menu& menu,
                const Graphics* graphics, bool joinNextRound, std::string_view notice) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    if (graphics) {
        // A match started from here begins with a fresh minimap snapshot.
        graphics->minimap.valid = false;
        // The backdrop is stretched over the whole target.
        if (SDL_Texture* backdrop = backdropTexture(graphics, game.arena))
            SDL_RenderCopy(renderer, backdrop, nullptr, nullptr);
    }
    // A translucent dark panel lies behind the rows, instructions and notice.
    fill(renderer, {48, 184, 640, 415}, {4, 8, 18, 215});

    text(renderer, 72, 64, "VAMOR SKARVENS", 6, palette::cyan);
    text(renderer, 76, 127, "GRAVITY COMBAT AND SPEEDRACE", 2, palette::amber);
    text(renderer, 710, 127, joinNextRound ? "F6 JOIN: NEXT ROUND" : "F6 JOIN: NOW - NEW SHIP", 2,
         palette::cyan);
    text(renderer, 76, 158, "CODE, SOUND AND GRAPHICS BY THE VAMOR SKARVENS CREW", 2,
         palette::pale);

    drawRows(renderer, menu);
    drawPreview(renderer, game);
    text(renderer, 714, 546, arenaDescription(static_cast<ArenaId>(menu.arena)), 2, rowText);
    text(renderer, 76, 540, "UP DOWN - SELECT", 2, rowText);
    text(renderer, 76, 570, "LEFT RIGHT - CHANGE    ENTER - CONFIRM", 2, rowText);
    if (!notice.empty()) text(renderer, 76, 598, notice, 2, palette::pink);

    if (!menu.customArena) drawLoginButton(renderer);
    // The game is read through its Ranking for the rank line.
    const Ranking& ranking = game;
    text(renderer, 714, 578,
         "RANK P1 " + std::to_string(raceAndDuelRanking(ranking)) + "  P2 " +
             std::to_string(ranking.duelScores[1]),
         2, palette::gold);
    drawControlHints(renderer);
    if (!menu.customArena) drawOnlineButtons(renderer);
    // The ranked-play line is drawn for every arena, custom or not.
    text(renderer, 710, 560, "RANKED FFA - LOGIN [F7]", 2, palette::amber);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
