/*
 * Renders the replays list page and the frames of replay playback, and formats tick counts as
 * clocks. renderReplay takes one of two paths: when a pilot is followed it draws renderGame's full
 * view through the camera. Otherwise it draws drawArenaOverview inside the band that overviewArea
 * leaves free, plus the HUD with no seat. Either way drawBar then overlays the playback bar, and
 * the frame is presented last.
 */
#include "render/screens/replay_screens.hpp"

#include <algorithm>
#include <cmath>

#include "game/simulation.hpp"
#include "render/draw.hpp"
#include "render/graphics.hpp"
#include "render/look.hpp"
#include "render/screens.hpp"
#include "render/shapes.hpp"

namespace vs3 {

namespace {

constexpr Color grey{90, 100, 110, 255};
constexpr Color overviewWall{55, 130, 153, 255};
constexpr Color overviewAcid{92, 215, 52, 160};

void fillRect(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

// Speeds below 0.3 show as 1/4X and below 0.6 as 1/2X; anything else is truncated, so 1.5 shows as
// "1X".
std::string speedText(float speed) {
    if (speed < 0.3f) return "1/4X";
    if (speed < 0.6f) return "1/2X";
    return std::to_string(static_cast<int>(speed)) + "X";
}

void drawBar(SDL_Renderer* renderer, const Game& game, const ReplayBarView& bar) {
    panel(renderer, {25, 620, 975, 72}, palette::cyan, 215);
    std::string line = "REPLAY  " + replayClock(bar.tick) + " / " + replayClock(bar.length) +
                       "   " + speedText(bar.speed);
    text(renderer, 38, 630, line, 2, palette::cyan);
    // PAUSED starts three characters past the end of the line at 12 units per character, so a
    // 30-character line puts it at 38 + 396 = 434.
    if (bar.paused)
        text(renderer, 38 + 12 * static_cast<float>(line.size() + 3), 630, "PAUSED", 2,
             palette::amber);
    const std::string view =
        bar.followed < 0 ? "WHOLE ARENA" : "FOLLOWING " + pilotName(game, bar.followed);
    text(renderer, 560, 630, view.substr(0, 36), 2, palette::white);
    // A length of zero shows a full bar instead of dividing by zero; tick 600 of 2400 fills 0.25.
    const float fraction =
        bar.length == 0 ? 1.0f : static_cast<float>(bar.tick) / static_cast<float>(bar.length);
    // The namespace qualifier is needed because the parameter named bar hides the function.
    vs3::bar(renderer, 38, 652, 950, fraction, bar.paused ? palette::amber : palette::cyan);
    text(renderer, 38, 668,
         "SPACE PAUSE  LEFT RIGHT 10 S  UP DOWN SPEED  1-8 PILOT  0 ARENA  HOME START  ESC BACK", 1,
         palette::pale);
    // The note is drawn only when present and is cut to 150 characters.
    if (!bar.note.empty()) text(renderer, 38, 680, bar.note.substr(0, 150), 1, palette::pink);
}

// Where the overview goes: below the HUD's band, above the playback bar.
SDL_FRect overviewArea(const Game& game, MatchMode mode) {
    // Speed races and duels use a top of 98; other matches start at 166. The bottom edge is 614
    // either way, so 166 gives a height of 448.
    const bool band = mode == MatchMode::SpeedRace || game.battleRules == BattleRules::Duel;
    const float top = band ? 98.0f : 166.0f;
    return {0, top, 1280, 614 - top};
}

}  // namespace

std::string replayClock(uint32_t ticks) {
    // Ticks are counted at 120 a second: 7800 ticks is 65 seconds, which gives "1:05".
    const uint32_t seconds = ticks / 120;
    const uint32_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

void renderReplays(SDL_Renderer* renderer, const ReplayListView& view) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    text(renderer, 40, 28, "REPLAYS", 4, palette::cyan);
    text(renderer, 64, 90, "DATE", 2, palette::amber);
    text(renderer, 276, 90, "ARENA", 2, palette::amber);
    text(renderer, 476, 90, "MODE", 2, palette::amber);
    text(renderer, 740, 90, "RESULT", 2, palette::amber);
    text(renderer, 1160, 90, "LENGTH", 2, palette::amber);
    const int count = static_cast<int>(view.rows.size());
    // At most replayRowsShown rows are drawn from view.first onward. The loop stops at the first
    // index out of range, so a negative first draws no rows.
    for (int slot = 0; slot < replayRowsShown; ++slot) {
        const int i = view.first + slot;
        if (i < 0 || i >= count) break;
        const ReplayRow& row = view.rows[static_cast<size_t>(i)];
        const float y = 124 + 36.0f * static_cast<float>(slot);
        const bool selected = i == view.selected;
        if (selected) panel(renderer, {40, y - 8, 1200, 32}, palette::amber, 230);
        // Unplayable rows are grey even when selected, and their result column turns pink because
        // it explains why.
        const Color c = !row.playable ? grey : selected ? palette::amber : palette::pale;
        if (row.starred) text(renderer, 46, y, "*", 2, palette::gold);
        text(renderer, 64, y, row.date, 2, c);
        text(renderer, 276, y, row.arena.substr(0, 16), 2, c);
        text(renderer, 476, y, row.mode.substr(0, 21), 2, c);
        text(renderer, 740, y, row.result.substr(0, 34), 2, row.playable ? c : palette::pink);
        text(renderer, 1160, y, row.length, 2, c);
    }
    // An empty list shows a hint; a longer list shows its range. With first 12 of 30 it reads
    // "13-24 OF 30", and min caps the last page at "25-30 OF 30".
    if (count == 0)
        text(renderer, 40, 180, "NO REPLAYS YET - EVERY LOCAL MATCH IS RECORDED", 2, palette::pale);
    else if (count > replayRowsShown)
        text(renderer, 40, 560,
             std::to_string(view.first + 1) + "-" +
                 std::to_string(std::min(count, view.first + replayRowsShown)) + " OF " +
                 std::to_string(count),
             2, palette::pale);
    text(renderer, 40, 612, view.status.substr(0, 95), 2, palette::pink);
    text(renderer, 40, 650, "UP/DOWN: SELECT   ENTER: WATCH   S: STAR   ESC: BACK", 2,
         palette::cyan);
    text(renderer, 40, 680, "STARRED REPLAYS AND YOUR BEST RACES ARE NEVER PRUNED", 1,
         palette::pale);
    SDL_RenderPresent(renderer);
}

void drawArenaOverview(SDL_Renderer* renderer, const Game& game, const ViewStyle& style,
                       SDL_FRect area) {
    // The smaller of the two fits keeps the whole world inside the area, and the leftover space is
    // split evenly. A 2000 by 1000 world in 1280 by 448 gets s = 0.448, is 896 wide and starts 192
    // in.
    const float s = std::min(area.w / game.worldWidth(), area.h / game.worldHeight());
    const Vec2 origin{area.x + (area.w - game.worldWidth() * s) / 2,
                      area.y + (area.h - game.worldHeight() * s) / 2};
    const auto at = [&](Vec2 p) { return Vec2{origin.x + p.x * s, origin.y + p.y * s}; };
    std::vector<SDL_FRect> rects;
    rects.reserve(game.walls.size());
    for (const Wall& wall : game.walls)
        rects.push_back(mapRect(origin, s, s, wall));
    setColor(renderer, overviewWall);
    SDL_RenderFillRectsF(renderer, rects.data(), static_cast<int>(rects.size()));
    if (game.acidArena()) {
        const Wall& pool = game.acidPool();
        fillRect(renderer, mapRect(origin, s, s, pool), overviewAcid);
    }
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Vec2 pad = at(game.spawnPoints[seat]);
        // Each pad is a bar 88 world units wide centred under its spawn point and 15 below it,
        // never thinner than 2 pixels.
        fillRect(renderer, {pad.x - 44 * s, pad.y + 15 * s, 88 * s, std::max(2.0f, 11 * s)},
                 style.seat(game, seat));
    }
    for (const Powerup& p : game.powerups)
        ring(renderer, at(p.position), 5, pickupColor(p.kind), 0.01f);
    for (const Projectile& p : game.projectiles) {
        // Mines are 2 by 2 amber dots; shots are single white pixels.
        setColor(renderer, p.mine ? Color{255, 183, 45, 255} : Color{238, 245, 255, 255});
        centredRows(renderer, at(p.position), {p.mine ? 2 : 1, p.mine ? 2 : 1});
    }
    for (const MineBlast& b : game.mineBlasts)
        circle(renderer, at(b.position), 3 + 70 * s * (0.45f - b.time) * 4,
               {255, 180, 65, channel(400 * b.time)});
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Ship& ship = game.ships[seat];
        // Dead ships are skipped, along with their names.
        if (!ship.alive) continue;
        const Color c = style.seat(game, seat);
        const Vec2 p = at(ship.position);
        // f is the heading and r is perpendicular to it. The nose is 9 ahead and the back corners
        // are 6 behind and 6 to either side, a fixed pixel size whatever s is.
        const Vec2 f = heading(ship.angle);
        const Vec2 r{-f.y, f.x};
        triangle(renderer, p + f * 9, p - f * 6 + r * 6, p - f * 6 - r * 6, c, c, c);
        const std::string name = pilotName(game, seat);
        // Names are centred at 6 units per character at scale 1, 20 above the ship.
        text(renderer, p.x - 3 * static_cast<float>(name.size()), p.y - 20, name, 1, c);
    }
}

void renderReplay(SDL_Renderer* renderer, const Game& game, MatchMode mode,
                  const Graphics* graphics, Camera& camera, float dt, const ReplayBarView& bar) {
    // Following a pilot draws that pilot's full game view through the camera; otherwise the screen
    // is cleared and the overview drawn.
    if (bar.followed >= 0) {
        renderGame(renderer, game, 1280, 720, mode, graphics, bar.title, bar.followed, &camera, dt,
                   1280, false);
    } else {
        setColor(renderer, palette::background);
        SDL_RenderClear(renderer);
        ViewStyle style;
        if (graphics) style.look = graphics->look;
        drawArenaOverview(renderer, game, style, overviewArea(game, mode));
        // Without graphics the HUD still needs a minimap, so a frame-local one is used and then
        // dropped.
        Minimap localMinimap;
        const HudView hud{game,   mode, bar.title, -1,
                          camera, dt,   1280,      graphics ? graphics->minimap : localMinimap,
                          style};
        drawHud(renderer, hud);
    }
    // The bar goes over either view, then the frame is presented.
    drawBar(renderer, game, bar);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
