/*
 * Applies hits and kills. damageShip drops hits that cannot land, limits hazard hits to one per
 * cooldown and hands over to destroyShip when the hit took the last point. destroyShip marks the
 * ship dead, credits an enemy killer and, under duel rules, ends the round or match.
 */
#include <algorithm>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

void damageShip(Game& game, int seat, int attacker, bool hazard, bool noKill) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    if (!ship.alive || ship.shieldTime > 0 || game.phase != Playing) return;
    if (game.mode == MatchMode::SpeedRace) {
        destroyShip(game, seat, attacker, false);
        return;
    }
    if (hazard) {
        if (ship.hazardCooldown > 0) return;
        ship.hazardCooldown = hazardCooldownTime;
    }
    const int32_t old = takeHit(ship);
    if (old <= 1) {
        if (!noKill) destroyShip(game, seat, attacker, false);
        return;
    }
    spawnExplosion(game, ship.position, damageColor, 8);
}

void destroyShip(Game& game, int seat, int killer, bool force) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    // force only lifts the phase check; a shielded or dead ship is still spared.
    if (!ship.alive || ship.shieldTime > 0 || (!force && game.phase != Playing)) return;
    ship.alive = false;
    ship.deadTime = 0;
    ship.deaths += 1;
    ship.lives -= 1;

    if (game.activeSeat(killer) && killer != seat && game.mode != MatchMode::SpeedRace &&
        game.enemies(killer, seat)) {
        Ship& winner = game.ships[killer];
        winner.kills += 1;
        winner.score += 100;
        // Clamping before adding 100 caps the duel score at 100,000,000.
        if (game.battleRules == BattleRules::Duel)
            game.duelScores[killer] = std::min(game.duelScores[killer], 99'999'900) + 100;
    }
    spawnExplosion(game, ship.position, seatColor(seat), 42);

    if (game.battleRules == BattleRules::Duel) {
        // The other of duel seats 0 and 1 wins the round.
        game.roundWinner = 1 - seat;
        game.phaseTime = 0;
        game.phase = ship.lives <= 0 ? MatchOver : RoundOver;
    }
}

}  // namespace vs3
