/*
 * Draws the boards laid over the game view at countdown and round end for race, duel and battle
 * play. Each function reads the Game through the HudView and returns early unless its board is
 * due. It then fills a dark backdrop or a panel, and draws a title chosen from the game state
 * above a hint line. The duel and battle boards wait on boardDelayPassed, while the race board
 * decides its own timing. A non-empty online status turns the duel and battle hints into a note
 * that the next round starts automatically.
 */
#include "render/game_view.hpp"
#include "render/hud_format.hpp"

namespace vs3 {

namespace {

void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

}  // namespace

void drawRaceBoard(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    // The countdown board shows only while player 0's ship is undocked and time remains on the
    // countdown.
    const bool countdown = !game.ships[0].docked && game.raceCountdown > 0;
    // A finished run shows at once; a failed one after the usual pause.
    const bool over = game.phase != Playing && (game.raceFinished || game.phaseTime >= boardDelay);
    // Outside both the countdown and an over run, nothing is drawn.
    if (!countdown && !over) return;
    fill(renderer, {360, 275, 560, 170}, {4, 6, 14, 230});
    // A positive countdown wins over the result, then a finished run, else failure; the hint below
    // uses the same countdown test.
    std::string title;
    if (game.raceCountdown > 0)
        title = "READY " + ceiling(game.raceCountdown);
    else if (game.raceFinished)
        title = "FINISH  " + seconds2(game.raceTime) + " S";
    else
        title = "FLIGHT FAILED";
    text(renderer, 330, 310, title, 4, palette::gold);
    text(renderer, 330, 375,
         game.raceCountdown > 0 ? "FLY TO THE GOLD FINISH ZONE"
                                : "ENTER / PAD MINE - RETRY   ESC - TACTICS",
         2, palette::white);
}

void drawDuelBoard(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    if (!boardDelayPassed(game)) return;
    fill(renderer, {360, 275, 560, 170}, {4, 6, 14, 210});
    const bool matchOver = game.phase == MatchOver;
    const bool winner = game.roundWinner >= 0;
    // A negative roundWinner means nobody won the round, so no name is looked up.
    const std::string name = winner ? game.playerName(game.roundWinner) : "";
    // Four outcomes: "NAME WINS" or "DRAW" at match end, "NAME SCORES" or "DOUBLE K.O." mid-match.
    const std::string title = matchOver ? (winner ? name + " WINS" : "DRAW")
                                        : (winner ? name + " SCORES" : "DOUBLE K.O.");
    text(renderer, 448, 312, title, 4, palette::amber);
    // An online status takes precedence over both key hints.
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
    // Titles of 21 bytes or more drop from scale 4 to scale 2.
    text(renderer, 400, 310, title, title.size() < 21 ? 4 : 2, palette::gold);
    text(renderer, 370, 375,
         view.onlineStatus.empty() ? "ENTER / PAD MINE - CONTINUE   ESC - MENU"
                                   : "NEXT ROUND STARTS AUTOMATICALLY",
         2, palette::white);
}

}  // namespace vs3
