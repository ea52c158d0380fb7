#include <algorithm>

#include "game/game.hpp"

namespace vs3 {

// Minimal match flow until the round and mode rules land.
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
    battleRules = rules;
    resetMatch();
}

void Game::resetMatch() {
    buildArena();
    for (auto& ship : ships)
        ship = Ship{};
    resetRound();
}

void Game::resetRound() {
    for (int seat = 0; seat < maxSeats; ++seat) {
        Ship& ship = ships[seat];
        ship.position = spawnPoints[seat];
        ship.angle = spawnAngles[seat];
        ship.alive = activeSeat(seat) && ship.lives > 0;
    }
    phase = Playing;
    phaseTime = 0;
    roundWinner = -1;
}

void Game::startNextRound() {}
void Game::resolveBattleOutcome() {}
void Game::rankedRoster(unsigned) {}
void Game::rankedProfileRoster(const std::vector<unsigned>&) {}
void Game::rankedForfeit(int) {}
void Game::replaceCpuWithHuman(int) {}

}  // namespace vs3
