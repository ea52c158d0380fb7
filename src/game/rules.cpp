/*
 * Sets up matches and rounds, and decides when a round or a match ends. startMatch and
 * configureBattle set the rules and then call resetMatch, which rebuilds the arena, wipes every
 * ship and calls resetRound. resetRound keeps each ship's running tallies but puts it back at its
 * bay with a one-second shield; in a speed race only seat 0 flies. startNextRound does nothing
 * unless the round is over, or the match is over in a race. resolveBattleOutcome runs during play:
 * once at most one side is alive, it records the winner and ends the round, or the whole match
 * when at most one side still has lives.
 */
#include <algorithm>
#include <stdexcept>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

// A side is a seat, or under Teams the parity of its seat.
int sideOf(const Game& game, int seat) {
    // Under Teams, seats 0, 2, 4 form side 0 and seats 1, 3, 5 form side 1, so seat 5 gives side
    // 1.
    return game.battleRules == BattleRules::Teams ? seat % 2 : seat;
}

// Number of distinct sides among the active seats that pass `counts`.
template <class Predicate>
int sidesWhere(const Game& game, Predicate counts) {
    bool seen[maxSeats] = {};
    int sides = 0;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        if (!counts(game.ships[seat])) continue;
        // A side is counted only on its first passing seat, so Teams with seats 0 and 2 alive
        // gives 1.
        bool& side = seen[sideOf(game, seat)];
        if (!side) ++sides;
        side = true;
    }
    return sides;
}

}  // namespace

void Game::startMatch(MatchMode newMode, int fuel) {
    waitingSeats = 0;
    for (auto& name : pilotNames)
        name.clear();
    mode = newMode;
    battleRules = battleRulesOf(newMode);
    // A fuel of 5 becomes 10, and 300 becomes 182.
    raceFuel = std::clamp(fuel, 10, 182);
    resetMatch();
}

void Game::configureBattle(BattleRules rules) {
    // The throw comes before the assignment, so a rejected call leaves the rules and the match
    // untouched.
    if (hasCustomArena() && customSpawnCount < maxSeats && rules != BattleRules::Duel)
        throw std::runtime_error("Two-player custom map requires Duel mode");
    battleRules = rules;
    resetMatch();
}

void Game::resetMatch() {
    // The arena is built first because resetRound places ships at the spawnPoints it sets.
    buildArena(*this);
    for (Ship& ship : ships)
        ship = Ship{};
    resetRound(*this);
}

void resetRound(Game& game) {
    game.cpuIntents.fill(InputState{});
    for (int seat = 0; seat < maxSeats; ++seat)
        game.cpuThinkTimers[seat] = 0.0125f * static_cast<float>(seat);

    for (int seat = 0; seat < maxSeats; ++seat) {
        const Ship& old = game.ships[seat];
        // Only the tallies carry over; velocity, ammo and the like return to their defaults.
        Ship fresh;
        fresh.lives = old.lives;
        fresh.score = old.score;
        fresh.shotsFired = old.shotsFired;
        fresh.hits = old.hits;
        fresh.kills = old.kills;
        fresh.deaths = old.deaths;
        fresh.aliveTime = old.aliveTime;
        fresh.position = game.spawnPoints[seat];
        fresh.angle = game.spawnAngles[seat];
        fresh.shieldTime = 1.0f;
        // Inactive seats and seats with no lives left stay dead.
        fresh.alive = game.activeSeat(seat) && fresh.lives > 0;
        game.ships[seat] = fresh;
    }

    game.raceTime = 0;
    game.raceFinished = false;
    // A race flies seat 0 alone: docked, fuelled with raceFuel, unarmed, unshielded and on one
    // life.
    if (game.mode == MatchMode::SpeedRace) {
        game.raceCountdown = 3;
        for (int seat = 1; seat < maxSeats; ++seat)
            game.ships[seat].alive = false;
        Ship& racer = game.ships[0];
        racer.fuel = static_cast<float>(game.raceFuel);
        racer.ammo = racer.mines = 0;
        racer.shieldTime = 0;
        racer.lives = 1;
        racer.alive = true;
        racer.docked = true;
    } else {
        game.raceCountdown = 0;
    }

    for (auto& row : game.shipContact)
        row.fill(false);
    game.projectiles.clear();
    game.particles.clear();
    game.mineBlasts.clear();
    game.powerups.clear();
    // The first powerup is due 4 to 7 seconds into the round.
    game.powerupTimer = 4 + 3 * uniformReal(game.pickupRng, 0, 1);

    game.phase = Playing;
    game.phaseTime = 0;
    game.roundWinner = -1;
}

void Game::startNextRound() {
    const bool racing = mode == MatchMode::SpeedRace;
    if (phase != RoundOver && !(racing && phase == MatchOver)) return;
    // Races keep their course across rounds.
    if (arena == ArenaId::RandomFrontier && !racing) buildArena(*this);  // new terrain every round
    resetRound(*this);
}

void resolveBattleOutcome(Game& game) {
    if (game.phase != Playing) return;
    // Play goes on while more than one side has a ship alive.
    if (sidesWhere(game, [](const Ship& ship) { return ship.alive; }) > 1) return;
    game.roundWinner = -1;
    // The winner is the highest alive seat, or -1 when nobody survives.
    for (int seat = 0; seat < game.seatCount(); ++seat)
        if (game.ships[seat].alive) game.roundWinner = seat;
    game.phaseTime = 0;
    const int sidesWithLives = sidesWhere(game, [](const Ship& ship) { return ship.lives > 0; });
    // In Teams, if side 1 has no lives left, sidesWithLives is 1 and the match ends.
    game.phase = sidesWithLives > 1 ? RoundOver : MatchOver;
}

}  // namespace vs3
