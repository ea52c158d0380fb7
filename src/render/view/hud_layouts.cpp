/*
 * Draws the full-width top bands. A speed race shows its timer, fuel and best time. A duel shows
 * two seat panels with the score between them, reusing statsLine, drawShieldBlock and
 * drawPickupTimers once per side at mirrored x offsets. A battle shows a grid of all maxSeats
 * seats. Colours come from the view's style, so palette and team rules apply, and fewerFlashes
 * stops the shield pips from turning white on hits.
 */
#include <algorithm>

#include "render/pages/ranking_number.hpp"
#include "render/shapes.hpp"
#include "render/view/game_view.hpp"
#include "render/view/hud_format.hpp"

namespace vs3 {

namespace {

constexpr Color ember{255, 145, 65, 255};
constexpr Color mint{100, 255, 185, 255};

void fill(SDL_Renderer* renderer, SDL_FRect rect, Color color) {
    setColor(renderer, color);
    SDL_RenderFillRectF(renderer, &rect);
}

std::string statsLine(const Ship& ship) {
    return "LIVES " + std::to_string(ship.lives) + "  AMMO " + std::to_string(ship.ammo) +
           "  MINES " + std::to_string(ship.mines);
}

// Under fewer flashes the pips keep their colour when the ship is hit.
void drawShieldBlock(SDL_Renderer* renderer, const Ship& ship, float x0, bool fewerFlashes) {
    text(renderer, x0, 35, "SHIELD " + std::to_string(ship.health) + "/5", 1, {215, 240, 255, 255});
    // Pip colour: white while a hit flashes (unless fewer flashes), ember below 3 health, else
    // blue. With health 2 and no flash, two of the five slots are ember and three are dark.
    const Color lit = ship.hitFlash > 0 && !fewerFlashes ? Color{230, 250, 255, 255}
                      : ship.health < 3                  ? ember
                                                         : Color{75, 210, 250, 255};
    for (int k = 0; k < 5; ++k)
        fill(renderer, {x0 + 18.0f * static_cast<float>(k), 48, 14, 7},
             ship.health > k ? lit : Color{35, 48, 62, 255});
    // The next empty pip fills in mint by repairProgress, capped at one pip. Health 3 with
    // progress 0.5 paints a 7-pixel bar at x0 + 54. The health >= 0 test keeps the bar out of a
    // negative slot.
    if (ship.repairProgress > 0 && ship.health >= 0 && ship.health < 5)
        fill(renderer,
             {x0 + 18.0f * static_cast<float>(ship.health), 48,
              14 * std::min(ship.repairProgress, 1.0f), 7},
             mint);
    // Only one status word shows, in this priority: recharging, then out of fuel, then critical
    // below 2 health.
    if (ship.repairProgress > 0)
        text(renderer, x0 + 105, 36, "RECHARGING", 1, mint);
    else if (ship.alive && ship.fuel <= 0)
        text(renderer, x0 + 105, 36, "EMERGENCY -1/3S", 1, ember);
    else if (ship.health < 2 && ship.alive)
        text(renderer, x0 + 105, 36, "CRITICAL", 1, ember);
}

void drawPickupTimers(SDL_Renderer* renderer, const Ship& ship, float x) {
    // Each timer keeps its own fixed row, whether or not the others show. Seconds round up, so 0.2
    // seconds left reads 1S.
    if (ship.shieldTime > 0)
        text(renderer, x, 106, "INVINCIBLE " + ceiling(ship.shieldTime) + "S", 2,
             {80, 255, 170, 255});
    if (ship.tripleTime > 0)
        text(renderer, x, 126, "TRIPLE " + ceiling(ship.tripleTime) + "S", 2, palette::gold);
    if (ship.burstShells > 0)
        text(renderer, x, 146, "BURST " + std::to_string(ship.burstShells), 2,
             {190, 130, 255, 255});
}

}  // namespace

void drawRaceHud(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    // Seat 0 is the racer.
    const Ship& racer = game.ships[0];
    text(renderer, 38, 35, "SPEEDRACE  " + seconds2(game.raceTime) + " S", 3, palette::cyan);
    text(renderer, 38, 68, "FUEL " + whole(racer.fuel), 2, palette::white);
    bar(renderer, 180, 73, 180, racer.fuel / 182, palette::cyan);
    const int arena = static_cast<int>(game.arena);
    std::string best;
    // Arena numbers above 4 have no ranked best. A negative arena or a stored time of zero shows
    // that no best exists yet.
    if (arena > 4)
        best = "RANDOM - UNRANKED";
    else if (arena < 0 || game.bestRaceTimes[arena] == 0)
        best = "BEST --";
    else
        best = "BEST " + seconds2(game.bestRaceTimes[arena]) + " S";
    text(renderer, 620, 35, best, 2, palette::gold);
    text(renderer, 620, 67, "DEREZUROVUVU " + std::to_string(raceAndDuelRanking(game)), 2,
         palette::white);
}

void drawDuelHud(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    const Ship& left = game.ships[0];
    const Ship& right = game.ships[1];
    // The two seats' colours: cyan and pink in the standard palette.
    const Color leftColor = view.style.seat(game, 0);
    const Color rightColor = view.style.seat(game, 1);
    // Three panels: the left seat, the right seat, and the amber score panel in the middle.
    panel(renderer, {30, 28, 402, 61}, withAlpha(leftColor, 170), 230);
    panel(renderer, {846, 28, 402, 61}, withAlpha(rightColor, 170), 230);
    panel(renderer, {480, 28, 320, 61}, withAlpha(palette::amber, 170), 230);
    text(renderer, 628, 72, "DUEL", 1, {180, 202, 220, 220});

    const std::string leftName = game.playerName(0);
    // Names of 17 or more characters drop to scale 2 so they fit the panel.
    text(renderer, 38, 35, leftName, leftName.size() < 17 ? 3 : 2, leftColor);
    text(renderer, 38, 62, statsLine(left), 2, palette::white);
    bar(renderer, 38, 81, 250, left.fuel / fuelCapacity(left.loadout), leftColor);

    // The right label may read CPU through duelName, but its scale follows the length of the
    // stored player name.
    const std::string rightName = duelName(view, 1);
    const int rightScale = game.playerName(1).size() < 17 ? 3 : 2;
    text(renderer, 862, 35, rightName, rightScale, rightColor);
    text(renderer, 862, 62, statsLine(right), 2, {245, 220, 236, 255});
    bar(renderer, 862, 81, 250, right.fuel / fuelCapacity(right.loadout), rightColor);

    const bool fewerFlashes = view.style.look.fewerFlashes;
    drawShieldBlock(renderer, left, 150, fewerFlashes);
    drawShieldBlock(renderer, right, 974, fewerFlashes);
    drawPickupTimers(renderer, left, 38);
    drawPickupTimers(renderer, right, 900);

    const std::string score = std::to_string(left.score) + " - " + std::to_string(right.score);
    // Centred on x 640 at 9 pixels per half character at scale 3. "3 - 1" has 5 characters, so it
    // starts at 595.
    text(renderer, 640 - 9 * static_cast<float>(score.size()), 35, score, 3, palette::amber);
}

void drawBattleHud(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    panel(renderer, {22, 20, 1236, 140}, {35, 55, 80, 255}, 220);
    // Human against seven CPUs wins over the team and free-for-all titles.
    const char* title = view.mode == MatchMode::HumanVsSevenCpu  ? "1 HUMAN VS 7 CPU"
                        : game.battleRules == BattleRules::Teams ? "4 VS 4"
                                                                 : "FREE FOR ALL";
    text(renderer, 35, 28, title, 2, palette::gold);
    for (int i = 0; i < maxSeats; ++i) {
        const Ship& ship = game.ships[i];
        // Seats fill a grid of 4 columns, each cell 305 pixels wide and 42 high. Seat 5 lands in
        // column 1, row 1, at x 340 and y 100.
        const float x = 35 + 305.0f * static_cast<float>(i % 4);
        const float y = 58 + 42.0f * static_cast<float>(i / 4);
        // waitingSeats is a bitmask with bit i set for a waiting seat i. WAIT wins over OUT.
        const bool waiting = (game.waitingSeats >> i & 1u) != 0;
        text(renderer, x, y, game.playerName(i), 2, view.style.seat(game, i));
        std::string line = "L" + std::to_string(ship.lives) + " S" + std::to_string(ship.score);
        if (waiting)
            line += " WAIT";
        else if (!ship.alive)
            line += " OUT";
        text(renderer, x, y + 16, line, 1, palette::white);
        // The own figures are read mid-fight: large, so they take the title row, which has
        // room for them (a seat's cell has not).
        if (i == view.seat && !waiting)
            text(renderer, 340, 28,
                 "YOU SHIELD " + std::to_string(ship.health) + " F " + whole(ship.fuel) + " AMMO " +
                     std::to_string(ship.ammo) + " B " + std::to_string(ship.burstShells),
                 2, palette::gold);
    }
    const int followed = view.camera.followedSeat;
    // The spectating line shows only during play, while the viewed seat is active but dead and the
    // camera follows a different active seat that is alive.
    if (game.phase == Playing && game.activeSeat(view.seat) && !game.ships[view.seat].alive &&
        game.activeSeat(followed) && followed != view.seat && game.ships[followed].alive)
        text(renderer, 480, 170, "SPECTATING " + pilotName(game, followed), 2, palette::gold);
}

}  // namespace vs3
