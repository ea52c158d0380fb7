/*
 * Advances the match by one tick. Game::step clamps the tick and ages death and blast timers.
 * After a round it only moves particles; otherwise it runs either the single-seat speed race or
 * combat, where CPU seats of battle worlds get fresh decisions every 0.1 s and every seat flies
 * before collisions, powerups, projectiles and the battle outcome. updateShip is the per-ship
 * path: press edges and turning, timers, docking and service, engine and fuel, sub-stepped
 * movement, acid, weapons and the world edge, leaving early at several points once the ship dies
 * or the phase ends.
 */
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
    // Profile id 0 and other worlds wait 0.45 s; otherwise aggression shortens it, so aggression
    // 60 gives 0.8 - 0.39 = 0.41 s.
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
    // Handled apart so that its expiry, which countDown clamps to exactly 0, starts the reaction
    // cooldown.
    if (ship.aimTime > 0) {
        countDown(ship.aimTime, dt);
        if (ship.aimTime == 0) ship.aimCooldown = reactionTime(game, seat);
    }
}

// The speed race: seat 0 alone, from the start bay to the finish bay against the clock.
void stepSpeedRace(Game& game, float dt, const InputState& input) {
    // While docked on the start bay only race fuel changes; the clock starts once the ship leaves
    // and raceCountdown has run out.
    if (updateDock(game, 0, input)) return;  // still on the start bay
    if (game.raceCountdown > 0) {
        game.raceCountdown = std::max(game.raceCountdown - dt, 0.0f);
        return;
    }
    game.raceTime += dt;
    game.updateShip(0, dt, input);
    const Ship& racer = game.ships[0];
    if (racer.alive && length(racer.position - game.spawnPoints[1]) < raceFinishRadius) {
        game.raceFinished = true;
        const int index = static_cast<int>(game.arena);
        const float time = game.raceTime;
        // Best times are kept per arena index 0 to 4; zero means none yet.
        float& best = game.bestRaceTimes[std::clamp(index, 0, 4)];
        if (index >= 0 && index < 5 && time > 0 && std::isfinite(time) &&
            (best == 0 || time < best))
            best = time;
        game.roundWinner = 0;
        game.phase = MatchOver;
        game.phaseTime = 0;
    } else if (game.raceTime >= raceTimeLimit) {
        destroyShip(game, 0, -1, false);
    }
    updateParticles(game, dt);
}

// CPU seats of the eight-seat matches decide every 0.1 s, staggered; in between they repeat
// their last decision whatever the caller passed.
std::array<InputState, 8> combatInputs(Game& game, float dt,
                                       const std::array<InputState, 8>& inputs) {
    std::array<InputState, 8> used = inputs;
    if (!game.battleWorld()) return used;
    for (int seat = firstCpuSeat(game.mode); seat < maxSeats; ++seat) {
        // A seat thinks when its timer runs out, then waits 0.1 s; the spread between seats comes
        // from the timers' starting values.
        game.cpuThinkTimers[seat] -= dt;
        if (game.cpuThinkTimers[seat] <= 0) {
            game.cpuIntents[seat] = game.cpuInput(seat);
            game.cpuThinkTimers[seat] = 0.1f;
        }
        used[seat] = game.cpuIntents[seat];
    }
    return used;
}

void stepCombat(Game& game, float dt, const std::array<InputState, 8>& inputs) {
    const std::array<InputState, 8> used = combatInputs(game, dt, inputs);
    // Taken before anyone moves, so collideShips sees each ship's whole motion this tick.
    std::array<Vec2, 8> previousPositions{};
    for (int seat = 0; seat < game.seatCount(); ++seat)
        previousPositions[seat] = game.ships[seat].position;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        game.updateShip(seat, dt, used[seat]);
        // A duel kill changes the phase; the rest of the tick is then skipped.
        if (game.phase != Playing) return;
    }
    collideShips(game, previousPositions);
    if (game.phase != Playing) return;
    updatePowerups(game, dt);
    updateProjectiles(game, dt);
    if (game.battleWorld()) resolveBattleOutcome(game);
    updateParticles(game, dt);
}

// Thrust, reverse, gravity and fuel. Returns false when flying on an empty tank has just cost
// the ship its last health point.
bool runEngine(Game& game, int seat, float dt, const InputState& input) {
    Ship& ship = game.ships[seat];
    // Any fuel at the start of a tick clears the empty-tank clock.
    if (ship.fuel > 0) ship.emergencyTime = 0;
    ship.thrusting = input.thrust;
    ship.reversing = input.reverse;
    if (!input.thrust && !input.reverse) {
        ship.velocity.y += gravityAccel * dt;
        return true;
    }

    const float burn = (input.thrust ? thrustBurn : 0.0f) + (input.reverse ? reverseBurn : 0.0f);
    // Only the part of the tick that fuel cannot pay for counts: with fuel 0.5, a burn of 60 per
    // second and dt 1/60, 1/60 - 1/120 = 1/120 s is added.
    ship.emergencyTime += std::max(dt - ship.fuel / burn, 0.0f);
    // Three seconds of empty flight cost one point; the threshold sits just under 3 so rounding
    // cannot delay it.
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
            // The ship is its own killer, so no enemy is credited.
            destroyShip(game, seat, seat, false);
            return false;
        }
    }

    ship.velocity.y += gravityAccel * dt;
    // The race engine pulls harder on a light tank: the fuel before this tick's burn counts.
    const float acceleration = game.mode == MatchMode::SpeedRace
                                   ? 564.0f / (ship.fuel / 100.0f + 1.0f)
                                   : loadoutStats(ship.loadout).thrust;
    // Race example: fuel 100 gives 564 / 2 = 282 and fuel 0 gives 564. Reverse subtracts
    // reverseFactor of that push, so both keys together net 1 - reverseFactor.
    const float push = (input.thrust ? 1.0f : 0.0f) - (input.reverse ? reverseFactor : 0.0f);
    const Vec2 dir = heading(ship.angle);
    ship.velocity += dir * (push * acceleration * dt);
    ship.fuel = std::max(ship.fuel - burn * dt, 0.0f);
    // Exhaust shows on about one thrusting tick in three.
    if (input.thrust && game.rng() % 3 == 0)
        game.particles.push_back(
            {ship.position - 14.0f * dir, ship.velocity - 75.0f * dir, 0.28f, seatColor(seat)});
    return true;
}

// Speed limit, then movement in sub-steps of at most 6 px against walls and platforms.
void moveShip(Game& game, int seat, float dt) {
    Ship& ship = game.ships[seat];
    const float limit = game.mode == MatchMode::SpeedRace ? raceSpeedLimit : speedLimit;
    const float speed = length(ship.velocity);
    if (speed > limit) ship.velocity = ship.velocity * (limit / speed);

    // Example: a tick covering 2.5 times maxSubStep becomes three equal sub-steps.
    const int subSteps =
        std::max(1, static_cast<int>(std::ceil(length(ship.velocity) * dt / maxSubStep)));
    const float h = dt / static_cast<float>(subSteps);
    for (int k = 0; k < subSteps && ship.alive; ++k) {
        ship.position += ship.velocity * h;
        resolveShipWalls(game, seat, h);
    }
}

void useWeapons(Game& game, int seat, const InputState& input, bool pressedNow) {
    const Ship& ship = game.ships[seat];
    // Neither weapon works within noWeaponsRadius of a bay.
    const bool nearBay = bayWithin(game, ship.position, noWeaponsRadius);
    // Burst shells go once per press; gun rounds repeat while the button is held.
    if (input.fire && !ship.burstHeld && (ship.burstShells < 1 || pressedNow) && !nearBay &&
        ship.fireCooldown <= 0 && (ship.burstShells > 0 || ship.ammo > 0))
        fireBullet(game, seat);
    if (input.mine && !nearBay && ship.mineCooldown <= 0 && ship.mines > 0) dropMine(game, seat);
}

}  // namespace

void Game::step(float dt, const std::array<InputState, 8>& inputs) {
    // A negative dt becomes 0 and a long stall at most maxTick.
    dt = std::clamp(dt, 0.0f, maxTick);
    phaseTime += dt;
    for (Ship& ship : ships)
        if (!ship.alive) ship.deadTime = std::min(ship.deadTime + dt, 2.0f);
    for (MineBlast& blast : mineBlasts)
        blast.time -= dt;
    std::erase_if(mineBlasts, [](const MineBlast& blast) { return blast.time <= 0; });

    // After a round or match only particles move.
    if (phase == RoundOver || phase == MatchOver)
        updateParticles(*this, dt);
    else if (mode == MatchMode::SpeedRace)
        stepSpeedRace(*this, dt, inputs[0]);
    else
        stepCombat(*this, dt, inputs);
}

void Game::updateShip(int seat, float dt, const InputState& input) {
    if (!activeSeat(seat) || !ships[seat].alive) return;
    Ship& ship = ships[seat];
    const bool racing = mode == MatchMode::SpeedRace;

    ship.aliveTime += dt;
    ship.sinceTargetSeen += dt;
    countDown(ship.patrolTime, dt);
    countDown(ship.thinkTime, dt);

    // Read before fireHeld changes, so it is true only on the tick the button goes down.
    const bool pressedNow = input.fire && !ship.fireHeld;
    if (input.fire) {
        ship.fireHeld = true;
    } else {
        const bool wasHeld = ship.fireHeld;
        ship.fireHeld = ship.burstHeld = false;
        // Letting go clears burstHeld and, if fire was held, calls releaseBurstShells once.
        if (wasHeld) releaseBurstShells(*this, seat);
    }

    ship.angle +=
        (static_cast<float>(input.turnRight) - static_cast<float>(input.turnLeft)) * turnRate * dt;
    countDownTimers(*this, seat, dt);

    if (!racing && updateDock(*this, seat, input)) {
        serviceShip(*this, seat, dt);  // a docked ship does not fly
        return;
    }
    if (!runEngine(*this, seat, dt, input)) return;
    moveShip(*this, seat, dt);
    if (!ship.alive || phase != Playing) return;

    const int attacker = hazardAttacker(*this, seat);
    // Acid is a hazard hit, so hazardCooldown spaces out its damage.
    if (acidArena() && ship.position.y + shipRadius > acidLine() && ship.shieldTime <= 0) {
        damageShip(*this, seat, attacker, true, false);
        if (!ship.alive) return;
    }
    if (!racing) {
        serviceShip(*this, seat, dt);
        useWeapons(*this, seat, input, pressedNow);
    }
    // Straying more than 40 outside the world destroys the ship, credited like acid damage to
    // hazardAttacker's result.
    if (outsideWorld(ship.position, 40)) destroyShip(*this, seat, attacker, false);
}

}  // namespace vs3
