#include <algorithm>
#include <stdexcept>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

// A side is a seat, or under Teams the parity of its seat.
int sideOf(const Game& game, int seat) {
    return game.battleRules == BattleRules::Teams ? seat % 2 : seat;
}

// Number of distinct sides among the active seats that pass `counts`.
template <class Predicate>
int sidesWhere(const Game& game, Predicate counts) {
    bool seen[maxSeats] = {};
    int sides = 0;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        if (!counts(game.ships[seat])) continue;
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
    battleRules =
        newMode == MatchMode::HumanVsSevenCpu ? BattleRules::FreeForAll : BattleRules::Duel;
    raceFuel = std::clamp(fuel, 10, 182);
    resetMatch();
}

void Game::configureBattle(BattleRules rules) {
    if (hasCustomArena() && customSpawnCount < maxSeats && rules != BattleRules::Duel)
        throw std::runtime_error("Two-player custom map requires Duel mode");
    battleRules = rules;
    resetMatch();
}

void Game::resetMatch() {
    buildArena();
    for (Ship& ship : ships)
        ship = Ship{};
    resetRound();
}

void Game::resetRound() {
    cpuIntents.fill(InputState{});
    for (int seat = 0; seat < maxSeats; ++seat)
        cpuThinkTimers[seat] = 0.0125f * static_cast<float>(seat);

    for (int seat = 0; seat < maxSeats; ++seat) {
        const Ship& old = ships[seat];
        Ship fresh;
        fresh.lives = old.lives;
        fresh.score = old.score;
        fresh.shotsFired = old.shotsFired;
        fresh.hits = old.hits;
        fresh.kills = old.kills;
        fresh.deaths = old.deaths;
        fresh.aliveTime = old.aliveTime;
        fresh.position = spawnPoints[seat];
        fresh.angle = spawnAngles[seat];
        fresh.shieldTime = 1.0f;
        fresh.alive = activeSeat(seat) && fresh.lives > 0;
        ships[seat] = fresh;
    }

    raceTime = 0;
    raceFinished = false;
    if (mode == MatchMode::SpeedRace) {
        raceCountdown = 3;
        for (int seat = 1; seat < maxSeats; ++seat)
            ships[seat].alive = false;
        Ship& racer = ships[0];
        racer.fuel = static_cast<float>(raceFuel);
        racer.ammo = racer.mines = 0;
        racer.shieldTime = 0;
        racer.lives = 1;
        racer.alive = true;
        racer.docked = true;
    } else {
        raceCountdown = 0;
    }

    for (auto& row : shipContact)
        row.fill(false);
    projectiles.clear();
    particles.clear();
    mineBlasts.clear();
    powerups.clear();
    powerupTimer = 4 + 3 * uniformReal(pickupRng, 0, 1);

    phase = Playing;
    phaseTime = 0;
    roundWinner = -1;
}

void Game::startNextRound() {
    const bool racing = mode == MatchMode::SpeedRace;
    if (phase != RoundOver && !(racing && phase == MatchOver)) return;
    if (arena == ArenaId::RandomFrontier && !racing) buildArena();  // new terrain every round
    resetRound();
}

void resolveBattleOutcome(Game& game) {
    if (game.phase != Playing) return;
    if (sidesWhere(game, [](const Ship& ship) { return ship.alive; }) > 1) return;
    game.roundWinner = -1;
    for (int seat = 0; seat < game.seatCount(); ++seat)
        if (game.ships[seat].alive) game.roundWinner = seat;
    game.phaseTime = 0;
    const int sidesWithLives = sidesWhere(game, [](const Ship& ship) { return ship.lives > 0; });
    game.phase = sidesWithLives > 1 ? RoundOver : MatchOver;
}

}  // namespace vs3
