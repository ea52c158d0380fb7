/*
 * Draws the head-up display for one view. drawHud takes the compact layout for views narrower than
 * 1280 pixels; otherwise it draws a top band for the mode (race, duel or battle), then the tactics
 * panels, the minimap and the bottom strip, and last the matching end board, so the board covers
 * everything else. The compact layout shows one seat's figures, its own short board and a docking
 * panel. The tactics panels and the boards both test boardDelayPassed, so once the delay has run
 * the board replaces any panel. The only state touched is the view's Minimap, which drawMinimap
 * refreshes.
 */
#include <algorithm>

#include "render/view/game_view.hpp"
#include "render/view/hud_format.hpp"

namespace vs3 {

namespace {

// Sets the draw colour, then fills one rectangle with it.
void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

// The ship a view describes; a seat outside the table reads the nearest one.
const Ship& viewShip(const HudView& view) {
    // Clamping keeps a stray seat from indexing outside ships: seat -1 reads seat 0, and any seat
    // past the end reads seat maxSeats - 1.
    return view.game.ships[std::clamp(view.seat, 0, maxSeats - 1)];
}

// The compact end board: the round winner's name followed by WINS, or DRAW when roundWinner is
// negative.
void drawCompactBoard(SDL_Renderer* renderer, const HudView& view, Color color) {
    const Game& game = view.game;
    const float w = view.viewWidth;
    panel(renderer, {25, 280, w - 50, 120}, color, 230);
    const std::string title =
        game.roundWinner >= 0 ? game.playerName(game.roundWinner) + " WINS" : "DRAW";
    text(renderer, 42, 300, title, 3, color);
    text(renderer, 42, 350, "ENTER / PAD MINE - CONTINUE", 2, palette::white);
}

// Shown while the viewed ship is docked, at the foot of the compact view, apart from the board at
// y 280, so both can show at once. The loadout label uses its single-space compact form.
void drawCompactDock(SDL_Renderer* renderer, const HudView& view, Color color) {
    const Ship& ship = viewShip(view);
    panel(renderer, {12, 545, view.viewWidth - 24, 143}, color, 240);
    text(renderer, 25, 560, "LANDING PAD - TACTICS", 2, color);
    text(renderer, 25, 590, loadoutLabel(ship.loadout, false), 2, palette::white);
    text(renderer, 25, 620, "TURN: LOADOUT   THRUST: LAUNCH", 2, palette::white);
    text(renderer, 25, 650, "REPAIRING SHIELDS / REFUELLING", 2, {100, 255, 185, 255});
}

void drawTacticsPanel(SDL_Renderer* renderer, const HudView& view, int seat) {
    const Game& game = view.game;
    const Ship& ship = game.ships[seat];
    // Seat 0's panel sits on the left at x 40 and any other seat's at x 660, so the two duel
    // panels sit side by side.
    const float x = seat == 0 ? 40 : 660;
    fill(renderer, {x, 370, 580, 150}, {4, 6, 14, 235});
    text(renderer, x + 14, 386, game.playerName(seat) + " LANDING PAD - TACTICS", 2, palette::gold);
    // In a speed race the panel shows fuel in place of the loadout and skips the shield line.
    const bool race = view.mode == MatchMode::SpeedRace;
    text(renderer, x + 14, 416,
         race ? "FUEL " + whole(ship.fuel) + " - LESS MASS MORE ACCELERATION"
              : loadoutLabel(ship.loadout, true),
         2, palette::white);
    if (!race) {
        // Health 5 is a full shield. Below that, a running damageTime reads as waiting after a
        // hit; otherwise the shield is charging.
        const char* state = ship.health == 5      ? "READY"
                            : ship.damageTime > 0 ? "HIT - WAIT"
                                                  : "CHARGING";
        text(renderer, x + 14, 443, "SHIELD " + std::to_string(ship.health) + "/5  " + state, 1,
             {100, 255, 185, 255});
    }
    // Seat 0 is told the arrow keys and other seats A and D.
    text(renderer, x + 14, 461,
         seat == 0 ? "LEFT RIGHT / STICK - EQUIPMENT" : "A D / STICK - EQUIPMENT", 2,
         palette::white);
    text(renderer, x + 14, 490, "THRUST - LAUNCH", 2, palette::cyan);
}

}  // namespace

// Three rows of the viewed seat's figures, headed by its name in its own colour.
void drawCompactHud(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    const Ship& ship = viewShip(view);
    const Color color = view.style.seat(game, view.seat);
    const float w = view.viewWidth;
    panel(renderer, {8, 8, w - 16, 78}, color, 235);
    text(renderer, 20, 18, game.playerName(view.seat) + "  SCORE " + std::to_string(ship.score), 2,
         color);
    text(renderer, 20, 40,
         "LIVES " + std::to_string(ship.lives) + "  SHIELD " + std::to_string(ship.health) +
             "  FUEL " + whole(ship.fuel),
         2, palette::white);
    text(renderer, 20, 62,
         "AMMO " + std::to_string(ship.ammo) + "  MINES " + std::to_string(ship.mines), 2,
         palette::white);
    if (boardDelayPassed(game)) drawCompactBoard(renderer, view, color);
    if (ship.docked) drawCompactDock(renderer, view, color);
}

void drawTacticsPanels(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    // The board wins over a panel.
    if (boardDelayPassed(game)) return;
    // In a duel every docked seat gets its panel; under other rules only the viewed seat's does.
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const bool shown = game.battleRules == BattleRules::Duel || seat == view.seat;
        if (shown && game.ships[seat].docked) drawTacticsPanel(renderer, view, seat);
    }
}

void drawBottomStrip(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    fill(renderer, {25, 698, 1230, 22}, {5, 8, 18, 220});
    // A non-empty online status replaces the arena name and the key hints.
    const std::string line =
        !view.onlineStatus.empty()
            ? view.onlineStatus
            : (game.hasCustomArena() ? std::string("CUSTOM MAP") : arenaName(game.arena)) +
                  "    ESC - MENU    M - SOUND    N - MUSIC";
    text(renderer, 38, 701, line, 2, palette::pale);
}

void drawHud(SDL_Renderer* renderer, const HudView& view) {
    // The compact path returns early, so narrow views get no minimap, bottom strip or tactics
    // panels.
    if (view.viewWidth < 1280) {
        drawCompactHud(renderer, view);
        return;
    }
    const Game& game = view.game;
    const bool race = view.mode == MatchMode::SpeedRace;
    const bool duel = game.battleRules == BattleRules::Duel;
    // The eight-seat panel is its own backing; a band over it would cut its rows.
    if (race || duel) fill(renderer, {25, 25, 1230, 66}, {5, 8, 18, 220});
    if (race)
        drawRaceHud(renderer, view);
    else if (duel)
        drawDuelHud(renderer, view);
    else
        drawBattleHud(renderer, view);
    drawTacticsPanels(renderer, view);
    drawMinimap(renderer, view);
    drawBottomStrip(renderer, view);
    // The boards go over everything else.
    if (race)
        drawRaceBoard(renderer, view);
    else if (duel)
        drawDuelBoard(renderer, view);
    else
        drawBattleBoard(renderer, view);
}

}  // namespace vs3
