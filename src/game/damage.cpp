#include <algorithm>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

void damageShip(Game& game, int seat, int attacker, bool hazard, bool noKill) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    if (!ship.alive || ship.shieldTime > 0 || game.phase != Playing) return;
    if (game.mode == MatchMode::SpeedRace) {
        game.destroyShip(seat, attacker, false);
        return;
    }
    if (hazard) {
        if (ship.hazardCooldown > 0) return;
        ship.hazardCooldown = hazardCooldownTime;
    }
    const int32_t old = takeHit(ship);
    if (old <= 1) {
        if (!noKill) game.destroyShip(seat, attacker, false);
        return;
    }
    spawnExplosion(game, ship.position, damageColor, 8);
}

void Game::destroyShip(int seat, int killer, bool force) {
    if (!activeSeat(seat)) return;
    Ship& ship = ships[seat];
    if (!ship.alive || ship.shieldTime > 0 || (!force && phase != Playing)) return;
    ship.alive = false;
    ship.deadTime = 0;
    ship.deaths += 1;
    ship.lives -= 1;

    if (activeSeat(killer) && killer != seat && mode != MatchMode::SpeedRace &&
        enemies(killer, seat)) {
        Ship& winner = ships[killer];
        winner.kills += 1;
        winner.score += 100;
        if (battleRules == BattleRules::Duel)
            duelScores[killer] = std::min(duelScores[killer], 99'999'900) + 100;
    }
    spawnExplosion(*this, ship.position, seatColor(seat), 42);

    if (battleRules == BattleRules::Duel) {
        roundWinner = 1 - seat;
        phaseTime = 0;
        phase = ship.lives <= 0 ? MatchOver : RoundOver;
    }
}

}  // namespace vs3
