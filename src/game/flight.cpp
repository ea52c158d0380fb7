#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/loadouts.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

void countDown(float& timer, float dt) {
    timer = std::max(timer - dt, 0.0f);
}

// Seconds a CPU pilot waits after an aim before it may start the next one.
float reactionTime(const Game& game, int seat) {
    if (!game.battleWorld()) return 0.45f;
    const int index = std::clamp(game.seatProfiles[seat], 0, maxSeats - 1);
    const CpuProfile& profile = game.cpuProfiles[index];
    return profile.id != 0 ? 0.8f - 0.0065f * profile.aggression : 0.45f;
}

void countDownTimers(Game& game, int seat, float dt) {
    Ship& ship = game.ships[seat];
    for (float* timer :
         {&ship.dodgeTime, &ship.padGuardTime, &ship.aimCooldown, &ship.strafeTime,
          &ship.pickupFlash, &ship.fireCooldown, &ship.mineCooldown, &ship.shieldTime,
          &ship.tripleTime, &ship.hitFlash, &ship.damageTime, &ship.hazardCooldown})
        countDown(*timer, dt);
    if (ship.aimTime > 0) {
        countDown(ship.aimTime, dt);
        if (ship.aimTime == 0) ship.aimCooldown = reactionTime(game, seat);
    }
}

}  // namespace

void Game::step(float dt, const std::array<InputState, 8>& inputs) {
    dt = std::clamp(dt, 0.0f, maxTick);
    phaseTime += dt;
    for (Ship& ship : ships)
        if (!ship.alive) ship.deadTime = std::min(ship.deadTime + dt, 2.0f);
    for (MineBlast& blast : mineBlasts)
        blast.time -= dt;
    std::erase_if(mineBlasts, [](const MineBlast& blast) { return blast.time <= 0; });

    if (phase == RoundOver || phase == MatchOver) {
        updateParticles(dt);
        return;
    }

    if (mode == MatchMode::SpeedRace) {
        if (updateDock(0, inputs[0])) return;  // still on the start bay
        if (raceCountdown > 0) {
            raceCountdown = std::max(raceCountdown - dt, 0.0f);
            return;
        }
        raceTime += dt;
        updateShip(0, dt, inputs[0]);
        if (ships[0].alive && length(ships[0].position - spawnPoints[1]) < raceFinishRadius) {
            raceFinished = true;
            const int index = static_cast<int>(arena);
            if (index >= 0 && index < 5 && raceTime > 0 && std::isfinite(raceTime) &&
                (bestRaceTimes[index] == 0 || raceTime < bestRaceTimes[index]))
                bestRaceTimes[index] = raceTime;
            roundWinner = 0;
            phase = MatchOver;
            phaseTime = 0;
        } else if (raceTime >= raceTimeLimit) {
            destroyShip(0, -1, false);
        }
        updateParticles(dt);
        return;
    }

    std::array<InputState, 8> seatInputs = inputs;
    if (mode == MatchMode::HumanVsSevenCpu) {
        for (int seat = 1; seat < maxSeats; ++seat) {
            cpuThinkTimers[seat] -= dt;
            if (cpuThinkTimers[seat] <= 0) {
                cpuIntents[seat] = cpuInput(seat);
                cpuThinkTimers[seat] = 0.1f;
            }
            seatInputs[seat] = cpuIntents[seat];
        }
    }

    std::array<Vec2, 8> previousPositions{};
    for (int seat = 0; seat < seatCount(); ++seat)
        previousPositions[seat] = ships[seat].position;
    for (int seat = 0; seat < seatCount(); ++seat) {
        updateShip(seat, dt, seatInputs[seat]);
        if (phase != Playing) return;
    }
    collideShips(previousPositions);
    if (phase != Playing) return;
    updatePowerups(dt);
    updateProjectiles(dt);
    if (battleWorld()) resolveBattleOutcome();
    updateParticles(dt);
}

void Game::updateShip(int seat, float dt, const InputState& input) {
    if (!activeSeat(seat) || !ships[seat].alive) return;
    Ship& ship = ships[seat];
    const bool racing = mode == MatchMode::SpeedRace;

    ship.aliveTime += dt;
    ship.sinceTargetSeen += dt;
    countDown(ship.patrolTime, dt);
    countDown(ship.thinkTime, dt);

    const bool pressedNow = input.fire && !ship.fireHeld;
    if (input.fire) {
        ship.fireHeld = true;
    } else {
        const bool wasHeld = ship.fireHeld;
        ship.fireHeld = ship.burstHeld = false;
        if (wasHeld) releaseBurstShells(seat);
    }

    ship.angle +=
        (static_cast<float>(input.turnRight) - static_cast<float>(input.turnLeft)) * turnRate * dt;
    countDownTimers(*this, seat, dt);

    if (!racing && updateDock(seat, input)) {
        serviceShip(seat, dt);
        return;
    }

    if (ship.fuel > 0) ship.emergencyTime = 0;
    ship.thrusting = input.thrust;
    ship.reversing = input.reverse;
    if (!input.thrust && !input.reverse) {
        ship.velocity.y += gravityAccel * dt;
    } else {
        const float burn =
            (input.thrust ? thrustBurn : 0.0f) + (input.reverse ? reverseBurn : 0.0f);
        ship.emergencyTime += std::max(dt - ship.fuel / burn, 0.0f);
        if (ship.emergencyTime >= 2.99999f) {
            // An empty tank keeps the engine going at the cost of the hull.
            while (ship.emergencyTime >= 2.99999f) {
                ship.emergencyTime = std::max(ship.emergencyTime - 3.0f, 0.0f);
                ship.health -= 1;
            }
            ship.hitFlash = hitFlashTime;
            ship.damageTime = damageHoldTime;
            ship.repairProgress = 0;
            ship.needsService = true;
            if (ship.health <= 0) {
                ship.shieldTime = 0;
                ship.thrusting = ship.reversing = false;
                destroyShip(seat, seat, false);
                return;
            }
        }
        ship.velocity.y += gravityAccel * dt;
        const float acceleration =
            racing ? 564.0f / (ship.fuel / 100.0f + 1.0f) : loadoutStats(ship.loadout).thrust;
        const float push = (input.thrust ? 1.0f : 0.0f) - (input.reverse ? reverseFactor : 0.0f);
        ship.velocity += heading(ship.angle) * (push * acceleration * dt);
        ship.fuel = std::max(ship.fuel - burn * dt, 0.0f);
        if (input.thrust && rng() % 3 == 0) {
            const Vec2 dir = heading(ship.angle);
            particles.push_back(
                {ship.position - 14.0f * dir, ship.velocity - 75.0f * dir, 0.28f, seatColor(seat)});
        }
    }

    const float limit = racing ? raceSpeedLimit : speedLimit;
    const float speed = length(ship.velocity);
    if (speed > limit) ship.velocity = ship.velocity * (limit / speed);

    const int subSteps =
        std::max(1, static_cast<int>(std::ceil(length(ship.velocity) * dt / maxSubStep)));
    const float h = dt / static_cast<float>(subSteps);
    for (int k = 0; k < subSteps && ship.alive; ++k) {
        ship.position += ship.velocity * h;
        resolveShipWalls(seat, h);
    }
    if (!ship.alive || phase != Playing) return;

    const int attacker = hazardAttacker(*this, seat);
    if (acidArena(*this) && ship.position.y + shipRadius > acidLine(*this) &&
        ship.shieldTime <= 0) {
        damageShip(seat, attacker, true, false);
        if (!ship.alive) return;
    }

    if (!racing) {
        serviceShip(seat, dt);
        const bool nearBay = bayWithin(*this, ship.position, noWeaponsRadius);
        // Burst shells go once per press; gun rounds repeat while the button is held.
        if (input.fire && !ship.burstHeld && (ship.burstShells < 1 || pressedNow) && !nearBay &&
            ship.fireCooldown <= 0 && (ship.burstShells > 0 || ship.ammo > 0))
            fireBullet(seat);
        if (input.mine && !nearBay && ship.mineCooldown <= 0 && ship.mines > 0) dropMine(seat);
    }

    if (outsideWorld(ship.position, 40)) destroyShip(seat, attacker, false);
}

}  // namespace vs3
