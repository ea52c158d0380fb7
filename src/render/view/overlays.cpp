/*
 * Draws the centred end boards for the full-width layouts. Each board decides for itself when it
 * shows. The duel and battle boards wait for boardDelayPassed; the race board also shows during
 * the start countdown, and at once when a run finishes. On the duel and battle boards, an online
 * status swaps the continue hint for an automatic-restart line.
 */
#include "render/view/game_view.hpp"
#include "render/view/hud_format.hpp"

namespace vs3 {

namespace {

void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

// Text centred on the boards' middle column.
void centredText(SDL_Renderer* renderer, float y, const std::string& line, int scale, Color color) {
    // Width is taken as 6 pixels per character times scale. A 10-character line at scale 4 is 240
    // wide and starts at x 520.
    const float width = static_cast<float>(6 * scale) * static_cast<float>(line.size());
    text(renderer, 640 - width / 2, y, line, scale, color);
}

}  // namespace

void drawRaceBoard(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    // The countdown board shows only while the racer has left the pad.
    const bool countdown = !game.ships[0].docked && game.raceCountdown > 0;
    // A finished run shows at once; a failed one after the usual pause.
    const bool over = game.phase != Playing && (game.raceFinished || game.phaseTime >= boardDelay);
    if (!countdown && !over) return;
    fill(renderer, {360, 275, 560, 170}, {4, 6, 14, 230});
    std::string title;
    // The countdown is checked first, so while it runs it wins over a finished or failed title.
    if (game.raceCountdown > 0)
        title = "READY " + ceiling(game.raceCountdown);
    else if (game.raceFinished)
        title = "FINISH  " + seconds2(game.raceTime) + " S";
    else
        title = "FLIGHT FAILED";
    centredText(renderer, 310, title, 4, palette::gold);
    centredText(renderer, 375,
                game.raceCountdown > 0 ? "FLY TO THE GOLD FINISH ZONE"
                                       : "ENTER / PAD MINE - RETRY   ESC - MENU",
                2, palette::white);
}

void drawDuelBoard(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    if (!boardDelayPassed(game)) return;
    fill(renderer, {360, 275, 560, 170}, {4, 6, 14, 210});
    const bool matchOver = game.phase == MatchOver;
    const bool winner = game.roundWinner >= 0;
    const std::string name = winner ? duelName(view, game.roundWinner) : "";
    // Four titles: WINS or DRAW once the match is over, SCORES or DOUBLE K.O. between rounds.
    const std::string title = matchOver ? (winner ? name + " WINS" : "DRAW")
                                        : (winner ? name + " SCORES" : "DOUBLE K.O.");
    text(renderer, 448, 312, title, 4, palette::amber);
    const char* hint = !view.onlineStatus.empty() ? "NEXT ROUND STARTS AUTOMATICALLY"
                       : matchOver                ? "ENTER / PAD MINE - NEW MATCH"
                                                  : "ENTER / PAD MINE - CONTINUE";
    text(renderer, 456, 380, hint, 2, palette::white);
}

void drawBattleBoard(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    if (!boardDelayPassed(game)) return;
    panel(renderer, {300, 280, 680, 140}, {35, 55, 80, 255}, 230);
    const int winner = game.roundWinner;
    std::string title;
    if (winner < 0)
        title = "DRAW";
    else if (game.battleRules == BattleRules::Teams)
        title = "TEAM " + std::to_string(winner % 2 + 1) + " WINS";
    else
        title = pilotName(game, winner) + " WINS";
    // Titles of 21 or more characters drop to scale 2.
    text(renderer, 400, 310, title, title.size() < 21 ? 4 : 2, palette::gold);
    text(renderer, 370, 375,
         view.onlineStatus.empty() ? "ENTER / PAD MINE - CONTINUE   ESC - MENU"
                                   : "NEXT ROUND STARTS AUTOMATICALLY",
         2, palette::white);
}

}  // namespace vs3
