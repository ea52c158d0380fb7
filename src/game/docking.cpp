/*
 * Handles docking on bays and servicing there. updateDock turns edge-triggered presses into
 * docking, undocking and loadout or race-fuel changes, and returns true while the ship sits
 * docked, which tells the caller not to fly it. serviceShip refuels, repairs and rearms any slow
 * ship near a bay and keeps needsService up to date.
 */
#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/loadouts.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

bool bayOccupied(const Game& game, int seat, Vec2 bay) {
    for (int other = 0; other < game.seatCount(); ++other) {
        const Ship& ship = game.ships[other];
        if (other != seat && ship.alive && ship.docked &&
            length(ship.position - bay) < contactDistance)
            return true;
    }
    return false;
}

void fillLoadout(Ship& ship) {
    const LoadoutStats& stats = loadoutStats(ship.loadout);
    ship.fuel = stats.fuel;
    ship.ammo = stats.ammo;
    ship.mines = stats.mines;
}

}  // namespace

bool updateDock(Game& game, int seat, const InputState& input) {
    if (!game.activeSeat(seat)) return false;
    Ship& ship = game.ships[seat];
    const bool racing = game.mode == MatchMode::SpeedRace;
    const bool dockPressed = input.dock && !ship.prevDock;
    const bool leftPressed = input.turnLeft && !ship.prevTurnLeft;
    const bool rightPressed = input.turnRight && !ship.prevTurnRight;
    // Stored before the alive check, so a button held through death is no fresh press later.
    ship.prevDock = input.dock;
    ship.prevTurnLeft = input.turnLeft;
    ship.prevTurnRight = input.turnRight;
    if (!ship.alive) return false;

    const Vec2 bay = game.spawnPoints[game.nearestService(ship.position)];
    bool dockedNow = false;
    if (!ship.docked) {
        // Docking needs a fresh press, the nearest bay within dockRadius, low speed and no other
        // docked ship there; a racer is never docked here.
        if (racing || !dockPressed || length(ship.position - bay) >= dockRadius ||
            length(ship.velocity) >= dockMaxSpeed || bayOccupied(game, seat, bay))
            return false;
        ship.docked = true;
        ship.position = bay;
        ship.angle = upAngle;
        dockedNow = true;
    } else if (dockPressed || input.thrust) {
        ship.docked = false;
        return false;
    }

    ship.velocity = {};
    ship.thrusting = ship.reversing = false;
    const int d = static_cast<int>(rightPressed) - static_cast<int>(leftPressed);
    if (d != 0 || dockedNow) {
        // Only a racer already docked gets here; each turn press moves race fuel by 10 within 10
        // to 182.
        if (racing) {
            game.raceFuel = std::clamp(game.raceFuel + 10 * d, 10, 182);
            ship.fuel = static_cast<float>(game.raceFuel);
        } else {
            // Adding 3 keeps the result non-negative: loadout 0 turned left gives 2.
            ship.loadout = (ship.loadout + d + 3) % 3;
            fillLoadout(ship);
        }
    }
    return true;
}

void serviceShip(Game& game, int seat, float dt) {
    if (!game.activeSeat(seat)) return;
    Ship& ship = game.ships[seat];
    const LoadoutStats& full = loadoutStats(ship.loadout);
    if (ship.health < 3 || ship.ammo == 0 || ship.fuel < 28) ship.needsService = true;
    if (!bayWithin(game, ship.position, serviceRadius) ||
        length(ship.velocity) >= serviceMaxSpeed) {
        ship.resupplyProgress = ship.repairProgress = 0;
        return;
    }

    ship.fuel = std::min(ship.fuel + 45.0f * dt, full.fuel);
    if (ship.health < maxHealth && ship.damageTime <= 0) {
        ship.repairProgress += dt;
        while (ship.repairProgress >= 1.0f && ship.health < maxHealth) {
            ship.repairProgress -= 1.0f;
            ship.health += 1;
        }
    }
    if (ship.health == maxHealth) ship.repairProgress = 0;

    ship.resupplyProgress += dt;
    // One round and one mine per 0.15 s: a full second gives six of each, with 0.1 s carried over.
    while (ship.resupplyProgress >= 0.15f) {
        ship.resupplyProgress -= 0.15f;
        ship.ammo = std::min(ship.ammo + 1, full.ammo);
        ship.mines = std::min(ship.mines + 1, full.mines);
    }
    // Mines do not count toward ending the need for service.
    if (ship.fuel > full.fuel - 5 && ship.health == maxHealth && ship.ammo == full.ammo)
        ship.needsService = false;
}

}  // namespace vs3
